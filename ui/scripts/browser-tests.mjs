// Runs the browser tests (vitest.browser.config.js) when Debian's Chromium can
// start here; exits with 77 (the test is skipped) only when it truly cannot.
import { spawnSync } from 'node:child_process';
import { chromium } from 'playwright-core';
import { CHROMIUM, CHROMIUM_ARGS } from '../tests/browser/chromium.js';

const SKIP = 77;

if (!CHROMIUM) {
  console.log('Skipped: Chromium is not installed (apt-get install chromium)');
  process.exit(SKIP);
}
try {
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
  await browser.close();
} catch (error) {
  console.log(`Skipped: Chromium cannot start here: ${error.message}`);
  process.exit(SKIP);
}

const run = spawnSync('npx', ['vitest', 'run', '--config', 'vitest.browser.config.js', ...process.argv.slice(2)], {
  stdio: 'inherit',
});
process.exit(run.status ?? 1);
