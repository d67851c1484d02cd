import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { button, command, openTab, shownMain } from './entryScreens.js';
import { startProgram, waitFor } from './mainWindow.js';

const LONG = 'Twenty-chars-secret!';
const SHORT = 'abc';

let app;
let main;
let long;
let short;
beforeAll(async () => {
  app = await startProgram();
  main = await shownMain(app);
  long = await command(app, main.tab, 'create_unprotected_password', {
    data: { name: 'Bank', abbreviation: 'pbank', username: 'ann@example.com', password: LONG, website: 'https://bank.example' },
  });
  short = await command(app, main.tab, 'create_unprotected_password', {
    data: { name: 'Wifi', abbreviation: 'pwifi', password: SHORT },
  });
  await openTab(main, 'Vault');
});
afterAll(async () => {
  await main?.tab.close();
  await app?.stop();
});

const row = (name) => main.tab.getByTestId('password-row').filter({ hasText: name });
const editor = () => main.tab.getByTestId('password-editor');
const passwordField = () => editor().getByLabel('Password', { exact: true });
const nativeRecord = async (id) =>
  (await command(app, main.tab, 'get_all_unprotected_passwords')).find((p) => p.id === id);

async function reopenTab() {
  await openTab(main, 'Snippets');
  await openTab(main, 'Vault');
}

describe('unprotected passwords', () => {
  it('says nothing of syncing with no account', async () => {
    await main.tab.getByRole('heading', { name: 'Passwords' }).waitFor();
    expect(await main.tab.getByText('Synced', { exact: true }).count()).toBe(0);
  });

  it('the list shows one dot per character, at most 12', async () => {
    expect(await row('Bank').getByTestId('password-dots').textContent()).toBe('•'.repeat(12));
    expect(await row('Wifi').getByTestId('password-dots').textContent()).toBe('•'.repeat(3));
    await row('Bank').getByText('ann@example.com').waitFor();
  });

  it('the password shows only when asked for, and leaves the page when the editor closes', async () => {
    await row('Bank').click();
    expect(await passwordField().getAttribute('type')).toBe('password');
    expect(await passwordField().inputValue()).toBe(LONG);
    await editor().getByRole('button', { name: 'Show password' }).click();
    expect(await passwordField().getAttribute('type')).toBe('text');
    await editor().getByRole('button', { name: 'Hide password' }).waitFor();

    await button(main, 'Cancel').click();
    await main.tab.getByText('Select a password or create a new one').waitFor();
    const values = await main.tab.locator('input').evaluateAll((inputs) => inputs.map((i) => i.value));
    expect(values).not.toContain(LONG);
    expect(await main.tab.content()).not.toContain(LONG);

    await row('Bank').click();
    expect(await passwordField().getAttribute('type')).toBe('password');
    await button(main, 'Cancel').click();
    expect(main.logs.join('\n')).not.toContain(LONG);
  });

  it('a cleared user name is left out of the update, and the password is sent unchanged', async () => {
    await row('Bank').click();
    await editor().getByLabel('Username (optional)').fill('');
    const autoInsert = editor().getByRole('checkbox', { name: 'Auto-insert username and password (TAB)' });
    expect(await autoInsert.isDisabled()).toBe(true);
    await button(main, 'Save').click();
    await main.tab.getByText('Select a password or create a new one').waitFor();
    expect(await nativeRecord(long.id)).toMatchObject({ username: 'ann@example.com', password: LONG });
  });

  it('a disabled password is marked in the list and its editor enables it again', async () => {
    await command(app, main.tab, 'update_unprotected_password', { id: short.id, data: { disabled: true } });
    await reopenTab();
    await row('Wifi').getByText('Disabled', { exact: true }).waitFor();
    expect(await row('Wifi').getAttribute('class')).toContain('disabled');
    await row('Wifi').click();
    const enabled = editor().getByRole('switch', { name: 'Enabled' });
    expect(await enabled.getAttribute('aria-checked')).toBe('false');
    await enabled.click();
    await button(main, 'Save').click();
    await waitFor(async () => (await nativeRecord(short.id)).disabled === false);
    expect((await nativeRecord(short.id)).password).toBe(SHORT);
    await waitFor(async () => (await row('Wifi').getByText('Disabled', { exact: true }).count()) === 0);
  });

  it('a new password needs a name, an abbreviation and a password', async () => {
    await button(main, '+ New Password').click();
    const save = button(main, 'Save');
    expect(await save.isDisabled()).toBe(true);
    await editor().getByPlaceholder('e.g., Gmail Account').fill('Shop');
    await editor().getByPlaceholder('e.g., /gm').fill('pshop');
    expect(await save.isDisabled()).toBe(true);
    await passwordField().fill('p');
    await save.click();
    await row('Shop').waitFor();
    const created = (await command(app, main.tab, 'get_all_unprotected_passwords')).find((p) => p.name === 'Shop');
    expect(created).toMatchObject({ abbreviation: 'pshop', password: 'p', tags: [] });
    expect(created).not.toHaveProperty('username');
  });

  it('saving an entry deleted meanwhile shows the command error and keeps the editor', async () => {
    await row('Shop').click();
    const { id } = (await command(app, main.tab, 'get_all_unprotected_passwords')).find((p) => p.name === 'Shop');
    await command(app, main.tab, 'delete_unprotected_password', { id });
    await button(main, 'Save').click();
    await editor().getByText(`Unprotected password not found: ${id}`).waitFor();
    await main.tab.getByRole('heading', { name: 'Edit Password' }).waitFor();
  });

  it('deleting asks in the page, then removes the entry', async () => {
    await reopenTab();
    await row('Wifi').click();
    await editor().getByRole('button', { name: 'Delete', exact: true }).click();
    const dialog = main.tab.getByRole('dialog', { name: 'Delete Password?' });
    await dialog.getByText('This will permanently delete "Wifi". This action cannot be undone.').waitFor();
    await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
    await waitFor(async () => (await row('Wifi').count()) === 0);
    expect(await nativeRecord(short.id)).toBeUndefined();
    expect(main.errors).toEqual([]);
  });
});
