// The program started again while it runs, for real: with nothing unsaved the
// running program restarts at once; with a new snippet filled in and not
// saved, the main page asks first. Stay keeps the running program (and a
// later start asks again); Save keeps the snippet, then the program restarts
// and a fresh run serves the pages.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { invokeFrom, openMain, startProgram, untilShown, waitFor } from './mainWindow.js';

let app;
afterEach(async () => {
  await app?.stop();
  app = null;
});

// A later launch, as a second start from a terminal makes it.
function launchAgain() {
  const later = spawnSync(process.env.QUILLET_BIN, ['--loopback-ui'], {
    env: app.env,
    encoding: 'utf8',
    timeout: 60_000,
  });
  expect(later.status).toBe(0);
  expect(later.stdout).toContain('[SingleInstance] Quillet is already running');
}

async function restarted() {
  await waitFor(() => app.child.exitCode !== null, 30_000);
  expect(app.child.exitCode).toBe(0);
  await waitFor(() => app.announced.length === 2, 60_000);
}

it('with nothing unsaved the running program restarts', async () => {
  app = await startProgram();
  const main = await openMain(app);
  await untilShown(app, main);
  launchAgain();
  await restarted();
});

it('an unsaved snippet is asked about: Stay keeps the program, Save keeps the snippet and restarts', async () => {
  app = await startProgram();
  const main = await openMain(app);
  await untilShown(app, main);
  const { tab } = main;
  await tab.getByRole('button', { name: '+ New Snippet' }).click();
  await tab.getByPlaceholder('addr').fill('kept');
  await tab.getByPlaceholder('Enter the text that will be expanded...').fill('kept text');
  // The page has told the program (a later call answered after it).
  await waitFor(() =>
    main.sent.some((m) => m.t === 'invoke' && m.cmd === 'set_unsaved_edits' && m.args.unsaved === true),
  );
  await invokeFrom(app, tab, 'main', 'get_settings');

  launchAgain();
  const question = tab.getByRole('dialog');
  await question.waitFor();
  await question.getByText('Quillet was started again').waitFor();
  await question.getByText('This snippet has changes that are not saved.').waitFor();
  expect(app.child.exitCode).toBeNull();
  await question.getByRole('button', { name: 'Stay' }).click();
  await waitFor(async () => (await question.count()) === 0);
  expect(app.child.exitCode).toBeNull();
  expect(await tab.getByPlaceholder('addr').inputValue()).toBe('kept');

  launchAgain();
  await question.waitFor();
  await question.getByRole('button', { name: 'Save' }).click();
  await restarted();
  const stored = JSON.parse(readFileSync(join(app.dataDir, 'snippets.json'), 'utf8'));
  expect(stored.snippets.map((s) => [s.abbreviation, s.content])).toEqual([['kept', 'kept text']]);
});
