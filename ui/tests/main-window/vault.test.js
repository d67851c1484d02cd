import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { typeSlowly } from '../browser/small-windows.js';
import { button, desktop, lockVaultNatively, openTab, shownMain } from './entryScreens.js';
import { openSettings, startProgram, waitFor } from './mainWindow.js';

const MASTER = 'm4ster-key';

let app;
let main;
beforeAll(async () => {
  app = await startProgram();
  main = await shownMain(app);
  await openTab(main, 'Vault');
  await button(main, 'Open Protected Vault').click();
});
afterAll(async () => {
  await main?.tab.close();
  await app?.stop();
});

const field = (placeholder) => main.tab.getByPlaceholder(placeholder, { exact: true });
const heading = (name) => main.tab.getByRole('heading', { name, exact: true });
const countdown = () => main.tab.getByTestId('vault-countdown');
const secondsLeft = async () => {
  const [, minutes, seconds] = (await countdown().textContent()).match(/^Auto-lock in (\d+):(\d\d)$/);
  return Number(minutes) * 60 + Number(seconds);
};

async function unlock() {
  await heading('Unlock Vault').waitFor();
  await field('Enter password').fill(MASTER);
  await button(main, 'Unlock').click();
  await main.tab.getByTestId('vault-list').waitFor();
}

describe('the vault', () => {
  it('Create stays disabled at 3 characters and while the confirmation differs', async () => {
    await heading('Create Password Vault').waitFor();
    const create = button(main, 'Create Vault');
    await field('Enter password').fill('abc');
    await field('Confirm password').fill('abc');
    await main.tab.getByText('Password must be at least 4 characters').waitFor();
    expect(await create.isDisabled()).toBe(true);
    await field('Enter password').fill('abcd');
    await field('Confirm password').fill('abce');
    await main.tab.getByText('Passwords do not match').waitFor();
    expect(await main.tab.getByText('Password must be at least 4 characters').count()).toBe(0);
    expect(await create.isDisabled()).toBe(true);
  });

  it('create, then unlock, then "Auto-lock in 4:59" counts down', async () => {
    await field('Enter password').fill(MASTER);
    await field('Confirm password').fill(MASTER);
    await button(main, 'Create Vault').click();
    await heading('Unlock Vault').waitFor();
    expect(await field('Enter password').inputValue()).toBe('');
    // The lock screen puts the keyboard in its field, ready for the password.
    await waitFor(() => field('Enter password').evaluate((input) => input === document.activeElement));
    await unlock();
    await main.tab.getByText('No vault entries yet').waitFor();
    expect(await countdown().textContent()).toMatch(/^Auto-lock in (4:59|5:00)$/);
    const first = await secondsLeft();
    await waitFor(async () => (await secondsLeft()) <= first - 2, 5000);
  });

  it('a native lock shows the lock screen within a second', async () => {
    const shown = main.tab.waitForFunction(
      () => [...document.querySelectorAll('h2')].some((h) => h.textContent === 'Unlock Vault'),
      null,
      { polling: 'raf', timeout: 5000 },
    );
    const locked = Date.now();
    await lockVaultNatively(app);
    await shown;
    // One status poll a second; the slack is the machine's.
    expect(Date.now() - locked).toBeLessThan(2000);
    await heading('Unlock Vault').waitFor();
  });

  it('a wrong master password shows the error and keeps the field', async () => {
    await field('Enter password').fill('not-it');
    await button(main, 'Unlock').click();
    await main.tab.getByText('Invalid password').waitFor();
    expect(await field('Enter password').inputValue()).toBe('not-it');
  });

  it('an empty password in the editor keeps the stored one', async () => {
    await unlock();
    await button(main, '+ New Password').click();
    expect(await button(main, 'Save').isDisabled()).toBe(true);
    await field('e.g., Gmail Account').fill('Mail');
    await field('e.g., /gm').fill('vmail');
    await field('Enter password').fill('Secr3t-pass');
    await button(main, 'Save').click();
    const row = main.tab.getByTestId('vault-row').filter({ hasText: 'Mail' });
    await row.getByText('********').waitFor();

    await row.click();
    await main.tab.getByText('(leave blank to keep current)').waitFor();
    expect(await field('Enter new password to change').inputValue()).toBe('');
    await field('e.g., name@example.com').fill('ann');
    await button(main, 'Save').click();
    await row.getByText('ann').waitFor();

    await desktop.openEditor(app);
    await typeSlowly(app, 'x vmail ');
    await waitFor(async () => (await desktop.text(app)).includes('Secr3t-pass'));
  });

  it('typing in an entry\'s editor counts as vault activity', async () => {
    await main.tab.getByTestId('vault-row').filter({ hasText: 'Mail' }).click();
    await heading('Edit Password').waitFor();
    const before = await secondsLeft();
    await waitFor(async () => (await secondsLeft()) <= Math.min(before, 298) - 2, 8000);
    await field('e.g., Gmail Account').press('End');
    await main.tab.keyboard.type('!');
    await waitFor(async () => (await secondsLeft()) >= 299, 8000);
    await button(main, 'Cancel').click();
    await heading('Edit Password').waitFor({ state: 'detached' });
  });

  it.each([
    ['the auto-lock', 'ann.new', () => lockVaultNatively(app)],
    ['"Lock Now"', 'ann.newer', () => button(main, 'Lock Now').click()],
  ])('an edit under way when %s locks the vault is kept, without its password, until it opens again', async (_, name, lock) => {
    const row = main.tab.getByTestId('vault-row').filter({ hasText: 'Mail' });
    await row.click();
    await heading('Edit Password').waitFor();
    await field('e.g., name@example.com').fill(name);
    await field('Enter new password to change').fill('typed-not-kept');
    await lock();
    await heading('Unlock Vault').waitFor();
    await main.tab.getByText('Your unsaved changes to a vault entry are kept').waitFor();

    await unlock();
    await heading('Edit Password').waitFor();
    expect(await field('e.g., name@example.com').inputValue()).toBe(name);
    expect(await field('Enter new password to change').inputValue()).toBe('');
    await main.tab.getByText('your changes were kept. Type the new password again').waitFor();
    await button(main, 'Save').click();
    await row.getByText(name, { exact: true }).waitFor();
  });

  it('with "Keep Vault Unlocked" on, the header reads "Auto-lock disabled"', async () => {
    await openSettings(main);
    const keep = main.tab.getByRole('switch', { name: 'Keep Vault Unlocked' });
    await keep.click();
    await waitFor(async () => (await keep.getAttribute('aria-checked')) === 'true');
    await openTab(main, 'Vault');
    await button(main, 'Open Protected Vault').click();
    expect(await countdown().textContent()).toBe('Auto-lock disabled');
    await openSettings(main);
    await keep.click();
    await waitFor(async () => (await keep.getAttribute('aria-checked')) === 'false');
    await openTab(main, 'Vault');
    await button(main, 'Open Protected Vault').click();
    await waitFor(async () => /^Auto-lock in \d:\d\d$/.test(await countdown().textContent()));
  });

  it('a lock drops the password being typed in the editor', async () => {
    await button(main, '+ New Password').click();
    const typed = 'typed-not-saved';
    await main.tab.getByTestId('password-editor').getByPlaceholder('Enter password', { exact: true }).fill(typed);
    const held = () => main.tab.locator('input').evaluateAll((inputs, text) => inputs.some((i) => i.value === text), typed);
    await lockVaultNatively(app);
    await waitFor(async () => !(await held()));
    await unlock();
    expect(await held()).toBe(false);
  });

  it('only exactly "DELETE" resets the vault', async () => {
    await button(main, 'Lock Now').click();
    await heading('Unlock Vault').waitFor();
    await button(main, 'Forgot password? Reset vault').click();
    const reset = button(main, 'Reset Vault');
    for (const word of ['delete', 'DELETE ', ' DELETE']) {
      await field('DELETE').fill(word);
      expect(await reset.isDisabled()).toBe(true);
    }
    await field('DELETE').fill('DELETE');
    await reset.click();
    await heading('Create Password Vault').waitFor();
    expect(await field('Enter password').inputValue()).toBe('');
    expect(main.errors).toEqual([]);
  });
});
