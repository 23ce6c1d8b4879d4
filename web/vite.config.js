// Builds the page into flat, content-hashed files that the native resource provider serves by
// their last path segment. VESKMURL_PAGE_OUT moves the output (the native build puts it in its
// build tree).
import { defineConfig } from 'vite';
import { pageAssets, pageOutput } from './build-tools/page-assets.js';

export default defineConfig({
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
