// The browser tests: the real program with --loopback-ui, its pages in Debian's
// Chromium driven by playwright-core. QUILLET_BIN names the program.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.js'],
    testTimeout: 60_000,
    hookTimeout: 90_000,
    fileParallelism: false,
  },
});
