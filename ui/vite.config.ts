import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The desktop program embeds exactly what this build writes: index.html, the
// page's module, one style sheet and the favicon, and the modules it loads only
// when needed (the password estimator's word lists). Its CSP forbids inline
// scripts, so no preload polyfill.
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
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
});
