// The pages' process restart for real: the running program ends with 0 once it
// has shut down, and a fresh run of the same program with the same arguments
// takes its place (and its instance registration) and serves the pages again.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { bridgeCall, openPage, startQuillet, waitFor } from './quillet.js';

let app;
beforeAll(async () => {
  app = await startQuillet();
});
afterAll(async () => {
  await app?.stop();
});

it('a restart asked by the main page brings the program back as a fresh run', async () => {
  const { tab } = await openPage(app, 'index.html', 'main', { connects: true });
  // The reply may not leave before the old run ends.
  await Promise.race([
    bridgeCall(app, tab, 'main', { t: 'invoke', id: 1, cmd: 'shell:process.restart', args: {} }).catch(() => null),
    new Promise((resolve) => setTimeout(resolve, 2000)),
  ]);
  await waitFor(() => app.child.exitCode !== null, 30_000);
  expect(app.child.exitCode).toBe(0);
  await waitFor(() => app.announced.length === 2, 60_000);

  const fresh = new URL(app.announced[1]);
  expect(fresh.searchParams.get('token')).not.toBe(app.token);
  const state = await fetch(`${fresh.origin}/test/state?token=${fresh.searchParams.get('token')}`);
  expect(state.ok).toBe(true);
  expect((await state.json()).windows).toBeDefined();
  const page = await app.browser.newPage();
  await page.goto(`${fresh.origin}/index.html?label=main&token=${fresh.searchParams.get('token')}`);
  expect(await page.title()).toBe('Varnel Quillet');
});
