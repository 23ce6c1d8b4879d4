// Vite plug-in that places the files whose names the native side and the page fix:
// the three fonts under fonts/ and the generated block catalogue as its own chunk.
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export const catalogueModule = 'src/generated/blocks.gen-1IsnkuPv.js';
const catalogueChunk = 'blocks.gen';

export const fontFiles = [
  { from: '@fontsource/dosis/files/dosis-latin-200-normal.woff2', to: 'fonts/Dosis-200.woff2' },
  { from: '@fontsource/dosis/files/dosis-latin-400-normal.woff2', to: 'fonts/Dosis-regular.woff2' },
  { from: '@fontsource/merriweather-sans/files/merriweather-sans-latin-300-italic.woff2', to: 'fonts/Merriweather-Sans-300italic.woff2' },
];

// Output options: flat content-hashed names, the entry module and its stylesheet named "main",
// and the catalogue module as one chunk of its own, named as generated.
export const pageOutput = {
  entryFileNames: 'assets/main-[hash].js',
  assetFileNames(asset) {
    const name = asset.names?.[0] ?? '';
    return name.endsWith('.css') ? 'assets/main-[hash][extname]' : 'assets/[name]-[hash][extname]';
  },
  codeSplitting: {
    groups: [{ name: catalogueChunk, test: /[\\/]src[\\/]generated[\\/]blocks\.gen-[^\\/]*\.js$/ }],
  },
  chunkFileNames(chunk) {
    return chunk.name === catalogueChunk ? `assets/${path.basename(catalogueModule)}` : 'assets/[name]-[hash].js';
  },
};

export function pageAssets() {
  const catalogue = path.join(webRoot, catalogueModule);
  return {
    name: 'veskmurl-page-assets',
    apply: 'build',
    generateBundle(_options, bundle) {
      // The catalogue is part of the resources whether or not the page imports it yet.
      const catalogueFile = `assets/${path.basename(catalogueModule)}`;
      if (!bundle[catalogueFile] && existsSync(catalogue)) {
        this.emitFile({ type: 'asset', fileName: catalogueFile, source: readFileSync(catalogue) });
      }
      for (const f of fontFiles) {
        const source = readFileSync(path.join(webRoot, 'node_modules', f.from));
        this.emitFile({ type: 'asset', fileName: f.to, source });
      }
    },
  };
}
