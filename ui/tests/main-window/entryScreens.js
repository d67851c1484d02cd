// Helpers of the template, vault and password screen tests: the native side's
// records, the simulated desktop's clipboard and focus, and the vault's
// native auto-lock.
import { channel, command, desktop } from '../browser/small-windows.js';
import { untilShown, openMain, waitFor } from './mainWindow.js';

export { command, desktop };

// The main window's page, shown; its update checks find nothing.
export async function shownMain(app) {
  const main = await openMain(app, {
    answer: { 'shell:updater.check': () => ({ v: null }), check_update_with_proxy: () => ({ v: null }) },
  });
  await untilShown(app, main);
  return main;
}

// Another application takes the focus: the main window loses it.
export const focusElsewhere = (app) => desktop.openEditor(app);

// The user brings the main window back from the tray; the page hears its
// window take the focus.
export async function focusMain(app) {
  await channel(app, '/test/tray', { id: 'show' });
  await waitFor(async () => (await app.state()).windows.main.focused);
}

// The vault locks natively, as its auto-lock does.
export const lockVaultNatively = (app) => channel(app, '/test/hook', { name: 'vault-lock' });

export const openTab = (main, name) => main.tab.getByRole('tab', { name, exact: true }).click();

export const button = (main, name) => main.tab.getByRole('button', { name, exact: true });
