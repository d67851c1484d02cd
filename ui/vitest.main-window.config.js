// The main window's page in Chromium, through the loopback shell of the page
// test program (QUILLET_BIN) and the fake cloud (QUILLET_FAKE_CLOUD).
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['tests/main-window/**/*.test.js'],
    testTimeout: 60_000,
    hookTimeout: 90_000,
    fileParallelism: false,
  },
});
