// Helpers of the genius and power editor tests: records made and read on the
// native side, and an entry opened in its editor the way the popup asks.
import { emitEvent, invokeFrom, waitFor } from './mainWindow.js';

export async function native(app, main, cmd, args = {}) {
  const reply = await invokeFrom(app, main.tab, 'main', cmd, args);
  if (!reply.ok) throw new Error(`${cmd}: ${reply.v}`);
  return reply.v;
}

// Opens the entry's editor through "edit-snippet-from-popup" and waits for
// its heading.
export async function openEntry(app, main, type, id, heading) {
  await emitEvent(app, main, 'edit-snippet-from-popup', { id, type });
  await main.tab.getByRole('heading', { name: heading }).waitFor();
}

// The list's button that starts a new entry.
export const newButton = (main) => main.tab.locator('.left-column .new-entry');

export const saveButton = (main) => main.tab.getByRole('button', { name: 'Save', exact: true });

// Clicks Save and waits until the command answered.
export async function save(main, command) {
  const from = main.sent.length;
  await saveButton(main).click();
  await waitFor(() => main.commands(from).includes(command));
  await waitFor(async () => (await main.tab.getByRole('button', { name: 'Saving...' }).count()) === 0);
}

// The page's console errors but those of the automatic update check, which
// finds no server here.
export const pageErrors = (main) =>
  main.errors.filter((line) => !/^(Auto-update check failed|Update check with proxy also failed)/.test(line));
