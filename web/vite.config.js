// Builds the page into flat, content-hashed files that the native resource provider serves by
// their last path segment. VESKMURL_PAGE_OUT moves the output (the native build puts it in its
// build tree).
import { execFileSync } from 'node:child_process';
import { defineConfig } from 'vite';
import { pageAssets, pageOutput } from './build-tools/page-assets.js';

// The build identifier support reports carry: VESKMURL_BUILD_ID, else the commit being built.
function buildId() {
  if (/^[0-9a-f]{12}$/.test(process.env.VESKMURL_BUILD_ID ?? '')) return process.env.VESKMURL_BUILD_ID;
  try {
    return execFileSync('git', ['rev-parse', '--short=12', 'HEAD'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '000000000000';
  }
}

// The site's built-in address: VESKMURL_SITE (an http or https address ending in "/"), else none
// (the page's own default).
function builtInSite() {
  const site = process.env.VESKMURL_SITE ?? '';
  if (!site) return '';
  if (!/^https?:\/\/[^\s]+\/$/.test(site)) throw new Error(`VESKMURL_SITE must be an http(s) address ending in "/": ${site}`);
  return site;
}

export default defineConfig({
  define: { __VM_BUILD_ID__: JSON.stringify(buildId()), __VM_BUILT_IN_SITE__: JSON.stringify(builtInSite()) },
  base: './',
  publicDir: false,
  cacheDir: process.env.VESKMURL_VITE_CACHE || 'node_modules/.vite',
  logLevel: 'warn',
  build: {
    outDir: process.env.VESKMURL_PAGE_OUT || 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    assetsInlineLimit: 0,
    target: 'es2022',
    sourcemap: false,
    reportCompressedSize: false,
    rolldownOptions: { output: pageOutput },
  },
  plugins: [pageAssets()],
});
