// The main window from the keyboard and with edits under way: the lists'
// search field, arrows and Enter; the dialogs' Escape, Tab and focus; the
// rich editor's link field; the question before unsaved edits are left;
// Ctrl+S; the first field of a new entry.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { native, pageErrors } from './editors.js';
import { emitEvent, openMain, startProgram, untilShown, waitFor } from './mainWindow.js';

let app;
let main;
const tab = () => main.tab;
const call = (cmd, args) => native(app, main, cmd, args);
const snippet = (abbreviation, tags = []) => ({ name: abbreviation, abbreviation, content: `${abbreviation} text`, tags, isRichText: false });
const noTags = { tags: [] };

beforeAll(async () => {
  app = await startProgram();
  main = await openMain(app, {
    answer: { 'shell:updater.check': () => ({ v: null }), check_update_with_proxy: () => ({ v: null }) },
  });
  await untilShown(app, main);
  for (const a of ['alpha', 'beta', 'gamma']) await call('create_snippet', { snippet: snippet(a, ['kb']) });
  for (const a of ['g-one', 'g-two']) {
    await call('create_genius_snippet', { snippet: { abbreviation: a, title: null, template: `${a} (1: x)`, ...noTags } });
  }
  for (const a of ['p-one', 'p-two']) {
    await call('create_power_snippet', {
      snippet: { abbreviation: a, title: null, shortcut: null, elements: [{ type: 'text', content: a }], ...noTags },
    });
  }
  for (const a of ['t-one', 't-two']) {
    await call('create_template', { template: { name: a, abbreviation: a, clipboardData: { plainText: a }, ...noTags } });
  }
  for (const a of ['pw-one', 'pw-two']) {
    await call('create_unprotected_password', {
      data: { name: a, abbreviation: a, password: 'secret', tags: [], autoInsertUsername: false, autoSubmit: false },
    });
  }
  await call('vault_create', { password: 'm4ster-key' });
  await call('vault_unlock', { password: 'm4ster-key' });
  for (const a of ['v-one', 'v-two']) {
    await call('vault_create_entry', {
      entry: { name: a, abbreviation: a, password: 'secret', tags: [], auto_insert_username: false, auto_submit: false },
    });
  }
  await call('update_settings', {
    settings: { ...(await call('get_settings')), powerUserEnabled: true, powerSnippetsEnabled: true },
  });
  await tab().reload();
  await untilShown(app, main);
});
afterAll(async () => {
  await main?.tab.close();
  await app?.stop();
});

const heading = (name) => tab().getByRole('heading', { name, exact: true });
const dialog = () => tab().getByRole('dialog');
const focusedLabel = () =>
  tab().evaluate(() => (document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? '').trim());
const focusedPlaceholder = () => tab().evaluate(() => document.activeElement?.placeholder);
const openTab = async (name) => {
  await tab().getByRole('tab', { name, exact: true }).click();
};

// Goes down to the rows from the search field with the arrows, once the
// rows have loaded, and opens one with Enter: the editor shows the row the
// arrows reached.
async function openFromKeyboard(search, downs, editorHeading) {
  await tab().getByRole('listbox').getByRole('option').nth(downs - 1).waitFor();
  await tab().getByLabel(search, { exact: true }).focus();
  for (let i = 0; i < downs; i += 1) await tab().keyboard.press('ArrowDown');
  await tab().keyboard.press('Enter');
  await heading(editorHeading).waitFor();
}

describe('the lists from the keyboard', () => {
  it.each([
    ['Snippets', 'Search snippets...', 'Edit Snippet', 'beta', () => tab().getByPlaceholder('addr').inputValue()],
    ['Genius Snippets', 'Search genius snippets...', 'Edit Genius Snippet', 'g-two', () => tab().getByPlaceholder('e.g., gasp').inputValue()],
    ['Power Snippets', 'Search power snippets...', 'Edit Power Snippet', 'p-two', () => tab().getByPlaceholder('e.g., pwlogin').inputValue()],
    ['Templates', 'Search templates...', 'Edit Template', 't-two', () => tab().getByPlaceholder('templ1').inputValue()],
    ['Vault', 'Search passwords...', 'Edit Password', 'pw-two', () => tab().getByPlaceholder('e.g., /gm').inputValue()],
  ])('%s: Arrow Down from the search field, once more, then Enter opens the second row', async (name, search, editor, second, opened) => {
    await openTab(name);
    await openFromKeyboard(search, 2, editor);
    expect(await opened()).toBe(second);
    // The list keeps the focus, and the arrows go on from the open row.
    expect(await tab().evaluate(() => document.activeElement.getAttribute('role'))).toBe('listbox');
    await tab().keyboard.press('ArrowUp');
    await tab().keyboard.press('Enter');
    await waitFor(async () => (await opened()) !== second);
    // Arrow Up on the first row goes back to the search field.
    await tab().keyboard.press('ArrowUp');
    expect(await focusedLabel()).toBe(search);
  });

  it('the protected vault: the search narrows the rows, Enter opens the one reached', async () => {
    await openTab('Vault');
    await tab().getByRole('button', { name: 'Open Protected Vault' }).click();
    // The vault was opened by a command of the test's: the page loads its entries now.
    await emitEvent(app, main, 'refresh-vault', {});
    await tab().getByTestId('vault-row').first().waitFor();
    const field = tab().getByLabel('Search vault...', { exact: true });
    await field.fill('two');
    await field.press('ArrowDown');
    await tab().keyboard.press('Enter');
    await heading('Edit Password').waitFor();
    expect(await tab().getByPlaceholder('e.g., /gm').inputValue()).toBe('v-two');
  });
});

describe('dialogs', () => {
  async function escapeCloses(open, focusInside) {
    const before = await open();
    await dialog().waitFor();
    if (focusInside) expect(await focusedLabel()).toBe(focusInside);
    // Tab goes round the dialog's controls and never leaves it.
    for (let i = 0; i < 6; i += 1) {
      await tab().keyboard.press('Tab');
      expect(await tab().evaluate(() => Boolean(document.activeElement.closest('[role="dialog"]')))).toBe(true);
    }
    await tab().keyboard.press('Escape');
    await waitFor(async () => (await dialog().count()) === 0);
    if (before) expect(await focusedLabel()).toBe(before);
  }

  it('Escape closes the Add Tags and the several-delete dialogs, and the focus comes back', async () => {
    await openTab('Snippets');
    const rows = tab().locator('.record-row');
    await rows.nth(0).click();
    await rows.nth(1).click({ modifiers: ['Control'] });
    await rows.nth(1).click({ button: 'right' });
    await escapeCloses(async () => tab().getByRole('menuitem', { name: 'Add Tags...' }).click(), 'Tags');
    await rows.nth(1).click({ button: 'right' });
    await escapeCloses(async () => tab().getByRole('menuitem', { name: 'Delete (2)' }).click());
    expect((await call('get_all_snippets')).length).toBe(3);
  });

  it('Escape closes the switch-to-plain dialog and keeps the rich text', async () => {
    await tab().locator('.record-row').nth(0).click();
    await tab().getByRole('button', { name: 'Rich', exact: true }).click();
    await tab().locator('.rich-toolbar').waitFor();
    await escapeCloses(async () => {
      await tab().getByRole('button', { name: 'Plain', exact: true }).click();
      return null;
    });
    await tab().locator('.rich-toolbar').waitFor();
    await tab().getByLabel('Settings', { exact: true }).click();
    await dialog().getByRole('button', { name: 'Discard' }).click();
  });

  it('Escape closes the settings dialogs, the inner one first', async () => {
    await heading('Settings').waitFor();
    await escapeCloses(async () => {
      await tab().getByRole('button', { name: /^Network Proxy/ }).click();
      return 'Network Proxy';
    });
    await tab().getByRole('button', { name: 'Power User Tools' }).click();
    await tab().getByRole('switch', { name: 'Half-QWERTY Mode' }).click();
    await tab().getByRole('button', { name: 'Customize' }).click();
    await heading('Customize Key Mappings').waitFor();
    expect(await dialog().count()).toBe(2);
    await tab().keyboard.press('Escape');
    await waitFor(async () => (await dialog().count()) === 1);
    expect(await focusedLabel()).toBe('Customize');
    await tab().keyboard.press('Escape');
    await waitFor(async () => (await dialog().count()) === 0);
  });

  it('Escape leaves the sign-in screen', async () => {
    await tab().getByLabel('Settings', { exact: true }).click();
    const discard = dialog().getByRole('button', { name: 'Discard' });
    if (await discard.count()) await discard.click();
    await tab().getByRole('button', { name: 'Sign in to Cloud Sync' }).click();
    await heading('Welcome Back').waitFor();
    await tab().keyboard.press('Escape');
    await heading('Settings').waitFor();
    expect(await heading('Welcome Back').count()).toBe(0);
  });

  it('Escape closes the delete dialogs of templates and passwords', async () => {
    await openTab('Templates');
    await tab().getByTestId('template-row').first().hover();
    await escapeCloses(async () => {
      await tab().getByTitle('Delete template').first().click();
      return null;
    });
    await tab().getByTestId('template-row').first().click();
    await heading('Edit Template').waitFor();
    await tab().getByLabel('Search templates...', { exact: true }).focus();
    await tab().keyboard.press('ArrowDown');
    await escapeCloses(async () => {
      await tab().keyboard.press('Delete');
      return null;
    });
    expect((await call('get_all_templates')).length).toBe(2);
    await openTab('Vault');
    await tab().getByTestId('password-row').first().click();
    await escapeCloses(async () => {
      await tab().getByRole('button', { name: 'Delete', exact: true }).click();
      return 'Delete';
    });
  });
});

describe('the list menus from the keyboard', () => {
  const rows = () => tab().locator('.record-row');
  const row = (name) => rows().filter({ hasText: name });
  const menu = () => tab().getByRole('menu');
  const focusedText = () => tab().evaluate(() => document.activeElement?.textContent.trim());
  const focusedRole = () => tab().evaluate(() => document.activeElement?.getAttribute('role'));
  const selected = async () =>
    (await rows().evaluateAll((all) => all.filter((r) => r.getAttribute('aria-selected') === 'true').map((r) => r.dataset.id))).length;
  const stored = async (abbreviation) => (await call('get_all_snippets')).find((s) => s.abbreviation === abbreviation);

  it('Shift+F10 and the Menu key open the menu of the highlighted row, not the selected one', async () => {
    await openTab('Snippets');
    await row('alpha').click();
    await tab().keyboard.press('ArrowDown');
    await tab().keyboard.press('Shift+F10');
    await menu().waitFor();
    expect(await focusedText()).toBe('Disable');
    expect(await row('beta').getAttribute('aria-selected')).toBe('true');
    expect(await row('alpha').getAttribute('aria-selected')).toBe('false');
    await waitFor(async () => (await tab().getByPlaceholder('addr').inputValue()) === 'beta');
    // The arrows go round the items; Escape closes and gives the focus back.
    await tab().keyboard.press('ArrowDown');
    expect(await focusedText()).toBe('Delete (1)');
    await tab().keyboard.press('ArrowUp');
    await tab().keyboard.press('ArrowUp');
    expect(await focusedText()).toBe('Remove Tags...');
    await tab().keyboard.press('Escape');
    await waitFor(async () => (await menu().count()) === 0);
    expect(await focusedRole()).toBe('listbox');

    await tab().keyboard.press('ContextMenu');
    await menu().waitFor();
    await tab().keyboard.press('Enter');
    await waitFor(async () => (await stored('beta')).disabled === true);
    expect((await stored('alpha')).disabled).toBe(false);
    expect(await focusedRole()).toBe('listbox');
    await tab().keyboard.press('ContextMenu');
    expect(await focusedText()).toBe('Enable');
    await tab().keyboard.press('Enter');
    await waitFor(async () => (await stored('beta')).disabled === false);
  });

  it('Shift with the arrows and Ctrl+Space select by keyboard; Delete asks for the selection', async () => {
    await row('alpha').click();
    await tab().keyboard.press('Shift+ArrowDown');
    await waitFor(async () => (await selected()) === 2);
    expect(await tab().getByTestId('snippet-editor').count()).toBe(0);
    await tab().keyboard.press('Delete');
    await dialog().getByText('Are you sure you want to delete 2 snippets?').waitFor();
    await tab().keyboard.press('Escape');
    await waitFor(async () => (await dialog().count()) === 0);
    expect((await call('get_all_snippets')).length).toBe(3);

    // Ctrl moves without selecting; Ctrl+Space takes the row in or out.
    await tab().keyboard.press('Control+ArrowDown');
    await tab().keyboard.press('Control+Space');
    await waitFor(async () => (await selected()) === 3);
    await tab().keyboard.press('Control+ArrowUp');
    await tab().keyboard.press('Control+ArrowUp');
    await tab().keyboard.press('Control+Space');
    await waitFor(async () => (await selected()) === 2);
    // On a selected row the menu is the selection's.
    await tab().keyboard.press('Control+ArrowDown');
    await tab().keyboard.press('ContextMenu');
    await menu().getByRole('menuitem', { name: 'Delete (2)' }).waitFor();
    await tab().keyboard.press('Escape');
    await waitFor(async () => (await menu().count()) === 0);
  });

  it('the tag bar\'s chips open their menus from the keyboard', async () => {
    const chip = tab().getByTestId('filter-tags').locator('[data-tag="kb"]');
    await chip.focus();
    await tab().keyboard.press('Shift+F10');
    await tab().getByRole('menu', { name: 'Tag: kb' }).waitFor();
    expect(await focusedText()).toBe('Disable all');
    await tab().keyboard.press('Escape');
    await waitFor(async () => (await menu().count()) === 0);
    expect(await tab().evaluate(() => document.activeElement?.dataset.tag)).toBe('kb');

    await tab().getByTestId('filter-tags').getByRole('button', { name: 'All', exact: true }).focus();
    await tab().keyboard.press('ContextMenu');
    await tab().getByRole('menu', { name: 'All tags' }).waitFor();
    await tab().keyboard.press('Enter');
    await waitFor(async () => (await menu().count()) === 0);
    expect(await focusedText()).toBe('All');
  });
});

describe('the link field of the rich editor', () => {
  it('takes the focus, leaves the selected word alone, and stays inside the window at 1000 px', async () => {
    await tab().setViewportSize({ width: 1000, height: 700 });
    await openTab('Snippets');
    await tab().getByRole('button', { name: '+ New Snippet' }).click();
    await tab().getByPlaceholder('addr').fill('linked');
    await tab().getByRole('button', { name: 'Rich', exact: true }).click();
    const area = tab().locator('.rich-area .ProseMirror');
    await area.click();
    await tab().keyboard.type('see the site');
    await tab().keyboard.press('Shift+ArrowLeft');
    await tab().keyboard.press('Shift+ArrowLeft');
    await tab().keyboard.press('Shift+ArrowLeft');
    await tab().keyboard.press('Shift+ArrowLeft');
    await tab().getByTitle('Link', { exact: true }).click();
    expect(await focusedLabel()).toBe('Link address');
    const box = await tab().getByLabel('Link address').boundingBox();
    const field = await tab().locator('.link-field').boundingBox();
    expect(field.x + field.width).toBeLessThanOrEqual(1000);
    expect(box.x).toBeGreaterThanOrEqual(384);
    await tab().keyboard.type('https://example.com/');
    expect(await area.textContent()).toBe('see the site');
    await tab().keyboard.press('Enter');
    await waitFor(async () => (await area.locator('a').count()) === 1);
    expect(await area.locator('a').textContent()).toBe('site');
    expect(await area.locator('a').getAttribute('href')).toBe('https://example.com/');
    // An address without a scheme is a web address, never one relative to the page.
    await tab().getByTitle('Link', { exact: true }).click();
    await tab().keyboard.type('example.org/about');
    await tab().keyboard.press('Enter');
    await waitFor(async () => (await area.locator('a').getAttribute('href')) === 'https://example.org/about');
    // Escape closes the field and gives the editor its focus back.
    await tab().getByTitle('Link', { exact: true }).click();
    await tab().getByLabel('Link address').waitFor();
    await tab().keyboard.press('Escape');
    await waitFor(async () => (await tab().getByLabel('Link address').count()) === 0);
    await waitFor(() => tab().evaluate(() => document.activeElement.classList.contains('ProseMirror')));
    await tab().keyboard.press('Control+s');
    await waitFor(async () => (await call('get_all_snippets')).some((s) => s.abbreviation === 'linked'));
  });
});

describe('unsaved edits', () => {
  const abbreviation = () => tab().getByPlaceholder('addr');
  const row = (name) => tab().locator('.record-row').filter({ hasText: name });

  it('a new entry starts with the focus in its first field', async () => {
    await openTab('Snippets');
    await tab().getByRole('button', { name: '+ New Snippet' }).click();
    await waitFor(async () => (await focusedPlaceholder()) === 'addr');
    await openTab('Genius Snippets');
    await tab().getByRole('button', { name: 'New Genius Snippet' }).click();
    await waitFor(async () => (await focusedPlaceholder()) === 'e.g., gasp');
    await openTab('Power Snippets');
    await tab().getByRole('button', { name: 'New Power Snippet' }).click();
    await waitFor(async () => (await focusedPlaceholder()) === 'e.g., pwlogin');
    await openTab('Templates');
    await tab().getByRole('button', { name: '+ New Template' }).click();
    await waitFor(async () => (await focusedPlaceholder()) === 'My Template');
    await openTab('Vault');
    await tab().getByRole('button', { name: '+ New Password' }).click();
    await waitFor(async () => (await focusedPlaceholder()) === 'e.g., Gmail Account');
  });

  it('another row asks first: Stay keeps the edit, Discard drops it, Save saves it', async () => {
    await openTab('Snippets');
    await row('alpha').click();
    await abbreviation().fill('alpha2');
    await row('beta').click();
    await dialog().getByText('This snippet has changes that are not saved.').waitFor();
    await dialog().getByRole('button', { name: 'Stay' }).click();
    expect(await abbreviation().inputValue()).toBe('alpha2');
    expect(await row('alpha').getAttribute('aria-selected')).toBe('true');
    expect(await row('beta').getAttribute('aria-selected')).toBe('false');

    await row('beta').click();
    await dialog().getByRole('button', { name: 'Discard' }).click();
    await waitFor(async () => (await abbreviation().inputValue()) === 'beta');
    expect((await call('get_all_snippets')).map((s) => s.abbreviation)).toContain('alpha');

    await abbreviation().fill('beta2');
    await openTab('Templates');
    await dialog().getByRole('button', { name: 'Save' }).click();
    await waitFor(async () => (await call('get_all_snippets')).some((s) => s.abbreviation === 'beta2'));
    expect(await tab().getByRole('tab', { name: 'Templates' }).getAttribute('aria-selected')).toBe('true');
  });

  it('a reload of the page with unsaved edits asks first', async () => {
    await openTab('Snippets');
    await row('alpha').click();
    await abbreviation().fill('alpha-unsaved');
    const asked = new Promise((resolve) =>
      tab().once('dialog', async (question) => {
        resolve(question.type());
        await question.dismiss();
      }),
    );
    await tab().evaluate(() => window.location.reload());
    expect(await asked).toBe('beforeunload');
    expect(await abbreviation().inputValue()).toBe('alpha-unsaved');
    await abbreviation().fill('alpha');
  });

  it('Escape on the question stays; an unchanged editor asks nothing', async () => {
    await openTab('Snippets');
    await row('gamma').click();
    await abbreviation().fill('gamma2');
    await row('alpha').click();
    await dialog().waitFor();
    await tab().keyboard.press('Escape');
    await waitFor(async () => (await dialog().count()) === 0);
    expect(await abbreviation().inputValue()).toBe('gamma2');
    await abbreviation().fill('gamma');
    await row('alpha').click();
    await waitFor(async () => (await abbreviation().inputValue()) === 'alpha');
    expect(await dialog().count()).toBe(0);
  });

  // Each editor is waited for before its field is filled, the genius one until
  // it can save (it reads its template back through the program first).
  it('Ctrl+S saves in each editor', async () => {
    await row('alpha').click();
    await heading('Edit Snippet').waitFor();
    await tab().getByPlaceholder('Display name shown in suggestions').fill('Alpha title');
    await tab().keyboard.press('Control+s');
    await waitFor(async () => (await call('get_all_snippets')).some((s) => s.title === 'Alpha title'));
    await openTab('Genius Snippets');
    await tab().getByLabel('Search genius snippets...', { exact: true }).waitFor();
    await tab().locator('.record-row').first().click();
    await heading('Edit Genius Snippet').waitFor();
    await waitFor(() => tab().getByRole('button', { name: 'Save', exact: true }).isEnabled());
    await tab().getByPlaceholder('Display name shown in suggestions').fill('Genius title');
    await tab().keyboard.press('Control+s');
    await waitFor(async () => (await call('get_all_genius_snippets')).some((s) => s.title === 'Genius title'));
    await openTab('Vault');
    await tab().getByTestId('password-row').first().click();
    await heading('Edit Password').waitFor();
    await tab().getByPlaceholder('e.g., Gmail Account').fill('Renamed');
    await tab().keyboard.press('Control+s');
    await waitFor(async () => (await call('get_all_unprotected_passwords')).some((p) => p.name === 'Renamed'));
  });

  it('logged no error', () => {
    expect(pageErrors(main)).toEqual([]);
  });
});
