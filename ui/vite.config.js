import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const pages = ['index', 'popup', 'genius-builder', 'context-menu', 'capslock-indicator'];

export default defineConfig({
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  build: {
    outDir: process.env.QUILLET_PAGES_OUT ?? 'dist',
    emptyOutDir: true,
    // The pages run only in current webviews; no inline polyfill, which the
    // pages' content policy would block anyway.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rollupOptions: {
      input: Object.fromEntries(pages.map((page) => [page, resolve(__dirname, `${page}.html`)])),
      output: {
        // One shared script for the page library, the bridge and the pages'
        // common helpers.
        manualChunks: (id) =>
          id.includes('/node_modules/preact/') ||
          ['/src/bridge.js', '/src/controller-state.js', '/src/observable.js', '/src/icons.jsx'].some((file) =>
            id.endsWith(file),
          )
            ? 'shared'
            : undefined,
      },
    },
  },
  test: {
    include: ['tests/unit/**/*.test.js'],
  },
});
