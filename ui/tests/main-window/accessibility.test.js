// axe-core on every screen and dialog of the main window in Chromium: no
// serious or critical violation, colour contrast included. Signed in to the
// fake cloud for the account and sync screens.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { native } from './editors.js';
import { ANN, openMain, openSettings, startFakeCloud, startProgram, untilShown, waitFor } from './mainWindow.js';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let cloud;
let app;
let main;
const tab = () => main.tab;
const call = (cmd, args) => native(app, main, cmd, args);

beforeAll(async () => {
  cloud = await startFakeCloud();
  expect(await cloud.send(`user ${ANN.id} ${ANN.email} ${ANN.password}`)).toBe('ok');
  app = await startProgram(cloud);
  main = await openMain(app, {
    answer: { 'shell:updater.check': () => ({ v: null }), check_update_with_proxy: () => ({ v: null }) },
  });
  await untilShown(app, main);
  await tab().setViewportSize({ width: 1000, height: 700 });
  const snippet = (abbreviation, more = {}) => ({ name: abbreviation, abbreviation, content: `${abbreviation} text`, tags: ['work'], isRichText: false, ...more });
  await call('create_snippet', { snippet: snippet('addr') });
  await call('create_snippet', { snippet: snippet('sig', { title: 'Signature', tags: ['home', 'work'] }) });
  const off = await call('create_snippet', { snippet: snippet('old') });
  await call('bulk_toggle_disabled_snippets', { ids: [off.id] });
  await call('create_genius_snippet', { snippet: { abbreviation: 'dose', title: null, template: 'Take (1: a/ 2: b) $(input:Days:number)', tags: ['med'] } });
  await call('create_power_snippet', {
    snippet: { abbreviation: 'login', title: null, shortcut: null, elements: [{ type: 'text', content: 'ann' }, { type: 'tab' }], tags: [] },
  });
  await call('create_power_snippet', {
    snippet: { abbreviation: '', title: 'By key', shortcut: 'Ctrl+Alt+L', elements: [{ type: 'enter' }], tags: [] },
  });
  await call('create_template', { template: { name: 'Letter', abbreviation: 'letter', clipboardData: { plainText: 'Dear' }, tags: ['mail'] } });
  await call('create_unprotected_password', {
    data: { name: 'Mail', abbreviation: '/gm', username: 'ann@example.com', password: 'secret', tags: [], autoInsertUsername: true, autoSubmit: false },
  });
  await call('update_settings', {
    settings: { ...(await call('get_settings')), powerUserEnabled: true, powerSnippetsEnabled: true, keyboardInverterEnabled: true },
  });
  await tab().reload();
  await untilShown(app, main);
});
afterAll(async () => {
  await main?.tab.close();
  await app?.stop();
  await cloud?.stop();
});

// The serious and critical violations on the page as it is drawn now.
async function violations() {
  await tab().evaluate(AXE);
  return tab().evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((rule) => ['serious', 'critical'].includes(rule.impact))
      .flatMap((rule) => rule.nodes.map((node) => `${rule.id}: ${node.target.join(' ')}: ${node.failureSummary}`));
  });
}

async function audit() {
  await new Promise((resolve) => setTimeout(resolve, 250));
  expect(await violations()).toEqual([]);
}

const heading = (name) => tab().getByRole('heading', { name, exact: true });
const openTab = (name) => tab().getByRole('tab', { name, exact: true }).click();
const click = (name, options = {}) => tab().getByRole('button', { name, exact: true, ...options }).click();
const closeDialog = () => tab().keyboard.press('Escape');
const rows = () => tab().locator('.record-row');

// Each test starts with no dialog open and no edits under way.
beforeEach(async () => {
  for (let i = 0; i < 3 && (await tab().getByRole('dialog').count()) > 0; i += 1) await closeDialog();
  const discard = tab().getByTestId('discard-dialog').getByRole('button', { name: 'Discard' });
  await tab().getByRole('tab', { name: 'Snippets', exact: true }).click();
  if (await discard.count()) await discard.click();
});

describe('snippets', () => {
  it('the list and an open snippet', async () => {
    await openTab('Snippets');
    await rows().first().waitFor();
    await audit();
    await rows().first().click();
    await heading('Edit Snippet').waitFor();
    await audit();
  });

  it('the rich editor with its palettes and link field', async () => {
    await click('+ New Snippet');
    await click('Rich');
    await tab().locator('.rich-toolbar').waitFor();
    await audit();
    await tab().getByTitle('Text Color', { exact: true }).click();
    await audit();
    await tab().getByTitle('Highlight', { exact: true }).click();
    await audit();
    await tab().getByTitle('Link', { exact: true }).click();
    await audit();
  });

  it('the question before unsaved edits are left, and the switch to plain text', async () => {
    await click('+ New Snippet');
    await click('Rich');
    await tab().locator('.rich-toolbar').waitFor();
    await openTab('Templates');
    await heading('Unsaved Changes').waitFor();
    await audit();
    await click('Stay');
    await click('Plain');
    await heading('Switch to Plain Text?').waitFor();
    await audit();
    await closeDialog();
    await openTab('Templates');
    await click('Discard');
  });

  it('the warning of a duplicate abbreviation and its question', async () => {
    await openTab('Snippets');
    await click('+ New Snippet');
    await tab().getByPlaceholder('addr').fill('addr');
    await tab().getByText('Another snippet already uses this abbreviation').waitFor();
    await audit();
    await click('Save');
    await heading('Abbreviation Already Used').waitFor();
    await audit();
    await closeDialog();
    await openTab('Templates');
    await click('Discard');
  });

  it('the menus and the dialogs of the list', async () => {
    await openTab('Snippets');
    await rows().nth(0).click();
    await rows().nth(1).click({ modifiers: ['Control'] });
    await rows().nth(1).click({ button: 'right' });
    await tab().getByRole('menu').waitFor();
    await audit();
    await tab().getByRole('menuitem', { name: 'Add Tags...' }).click();
    await audit();
    await closeDialog();
    await rows().nth(1).click({ button: 'right' });
    await tab().getByRole('menuitem', { name: 'Remove Tags...' }).click();
    await audit();
    await closeDialog();
    await rows().nth(1).click({ button: 'right' });
    await tab().getByRole('menuitem', { name: 'Delete (2)' }).click();
    await audit();
    await closeDialog();
    await tab().locator('[data-tag="work"]').click({ button: 'right' });
    await audit();
    await tab().mouse.click(5, 300);
    await click('Load Snippets');
    await audit();
    await click('Load Snippets');
  });
});

describe('genius and power snippets', () => {
  it('the genius list and each kind of block', async () => {
    await openTab('Genius Snippets');
    await rows().first().click();
    await heading('Edit Genius Snippet').waitFor();
    await audit();
    for (const [index] of [[1], [2]]) {
      await tab().getByTestId('block-chip').nth(index).click();
      await audit();
    }
    await tab().getByLabel('Validation').selectOption('regex');
    await tab().getByLabel('Label').fill('a:b');
    await tab().getByRole('alert', { name: 'Template problems' }).waitFor();
    await audit();
  });

  it('the power list, each kind of step and every browser action', async () => {
    await openTab('Power Snippets');
    await rows().first().click();
    await heading('Edit Power Snippet').waitFor();
    await audit();
    for (const adder of ['+ Tab', '+ Enter', '+ Launch App', '+ Browser']) {
      await click(adder);
      await audit();
    }
    const add = tab().getByLabel('Add action');
    for (const kind of await add.locator('option').evaluateAll((options) => options.map((o) => o.value).filter(Boolean))) {
      await add.selectOption(kind);
    }
    await audit();
    await click('Keyboard Shortcut');
    await click('Record');
    await tab().keyboard.press('F5');
    await tab().getByTestId('shortcut-problem').waitFor();
    await audit();
    await tab().getByRole('group', { name: 'Shortcut recorder' }).getByRole('button', { name: 'Cancel' }).click();
  });
});

describe('templates and passwords', () => {
  it('the template list, a template and its delete dialog', async () => {
    await openTab('Templates');
    await tab().getByTestId('template-row').first().click();
    await heading('Edit Template').waitFor();
    await audit();
    await click('+ New Template');
    await audit();
    await tab().locator('.listbox-slot').first().hover();
    await tab().getByTitle('Delete template').first().click();
    await audit();
    await closeDialog();
  });

  it('the passwords, a password and its delete dialog', async () => {
    await openTab('Vault');
    await tab().getByTestId('password-row').first().click();
    await heading('Edit Password').waitFor();
    await audit();
    await click('Delete');
    await audit();
    await closeDialog();
  });

  it('the protected vault: create, unlock, reset, the entries and an entry', async () => {
    await openTab('Vault');
    await click('Open Protected Vault');
    await heading('Create Password Vault').waitFor();
    await tab().getByPlaceholder('Enter password', { exact: true }).fill('abc');
    await audit();
    await tab().getByPlaceholder('Enter password', { exact: true }).fill('m4ster-key');
    await tab().getByPlaceholder('Confirm password', { exact: true }).fill('m4ster-key');
    await click('Create Vault');
    await heading('Unlock Vault').waitFor();
    await audit();
    await click('Forgot password? Reset vault');
    await audit();
    await click('Cancel');
    await tab().getByPlaceholder('Enter password', { exact: true }).fill('m4ster-key');
    await click('Unlock');
    await tab().getByTestId('vault-list').waitFor();
    await audit();
    await click('+ New Password');
    await audit();
    // An edit kept over a lock, on the lock screen and back in the editor;
    // the lock screen's error.
    await tab().getByPlaceholder('e.g., Gmail Account').fill('Kept');
    await click('Lock Now');
    await tab().getByText('Your unsaved changes to a vault entry are kept').waitFor();
    await audit();
    await tab().getByPlaceholder('Enter password', { exact: true }).fill('wrong');
    await click('Unlock');
    await tab().getByRole('alert').getByText('Invalid password').waitFor();
    await audit();
    await tab().getByPlaceholder('Enter password', { exact: true }).fill('m4ster-key');
    await click('Unlock');
    await tab().getByText('your changes were kept').waitFor();
    await audit();
  });
});

describe('settings and the account', () => {
  it('the settings, the recorder, the dialogs and the about page', async () => {
    await openSettings(main);
    await audit();
    await tab().getByRole('button', { name: /^Create Snippet Shortcut/ }).click();
    await tab().keyboard.press('k');
    await tab().getByTestId('shortcut-problem').waitFor();
    await audit();
    await tab().getByTitle('Cancel', { exact: true }).click();
    await click('Check for Updates');
    await tab().getByText("You're on the latest version!").waitFor();
    await audit();
    await click('Power User Tools');
    await audit();
    await click('Customize');
    await heading('Customize Key Mappings').waitFor();
    await audit();
    await closeDialog();
    await closeDialog();
    await tab().getByRole('button', { name: /^Network Proxy/ }).click();
    await audit();
    await closeDialog();
    await click('About Varnel Quillet');
    await heading('About Varnel Quillet').waitFor();
    await audit();
  });

  it('the sign-in screen, and the settings signed in', async () => {
    await openSettings(main);
    await click('Sign in to Cloud Sync');
    await heading('Welcome Back').waitFor();
    await audit();
    await tab().getByLabel('Email').fill(ANN.email);
    await tab().getByLabel('Password').fill('wrong password');
    await click('Sign In');
    await tab().getByRole('alert').waitFor();
    await audit();
    await tab().getByLabel('Password').fill(ANN.password);
    await click('Sign In');
    await tab().getByTitle('Logout').waitFor({ timeout: 20_000 });
    await openSettings(main);
    await tab().getByRole('switch', { name: 'Enable Cloud Sync' }).waitFor();
    await audit();
    await click('Manage');
    await audit();
    await tab().locator('.account-box').getByRole('button', { name: 'Logout', exact: true }).click();
    await tab().getByText('Are you sure?').waitFor();
    await audit();
    await click('Cancel');
    await waitFor(async () => (await tab().getByText('Are you sure?').count()) === 0);
  });
});
