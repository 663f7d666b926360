import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The desktop program embeds exactly what this build writes: index.html, one
// module, one style sheet and the favicon. Its CSP forbids inline scripts, so no
// preload polyfill, and nothing is split into further chunks.
export default defineConfig({
  plugins: [preact()],
  build: {
    target: 'es2022',
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
});
