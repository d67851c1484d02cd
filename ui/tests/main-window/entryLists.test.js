// The snippet, genius and power lists and the snippet editor in the main
// window, against the real program through the loopback shell.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { emitEvent, invokeFrom, openMain, settle, startProgram, untilShown, waitFor } from './mainWindow.js';

let app;
let main;
let files;
beforeAll(async () => {
  app = await startProgram();
  files = mkdtempSync(join(tmpdir(), 'quillet-lists-'));
  main = await openMain(app);
  await untilShown(app, main);
});
afterAll(async () => {
  await main?.tab.close();
  await app?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

async function native(cmd, args = {}) {
  const reply = await invokeFrom(app, main.tab, 'main', cmd, args);
  if (!reply.ok) throw new Error(`${cmd}: ${reply.v}`);
  return reply.v;
}

const snippet = (abbreviation, fields = {}) => ({
  name: abbreviation,
  abbreviation,
  content: `${abbreviation} text`,
  tags: [],
  isRichText: false,
  ...fields,
});

const rows = () => main.tab.locator('.record-row');
const rowTexts = async () => (await rows().locator('.abbr-badge').allTextContents()).sort();
const row = (abbreviation) => rows().filter({ has: main.tab.locator('.abbr-badge', { hasText: new RegExp(`^${abbreviation}$`) }) });
const editor = () => main.tab.getByTestId('snippet-editor');

// Replaces every snippet with these and shows the snippet list afresh.
async function snippetsAre(...created) {
  const leftOpen = main.tab.getByLabel('Close dialog');
  while ((await leftOpen.count()) > 0) await leftOpen.first().click();
  const old = await native('get_all_snippets');
  if (old.length) await native('bulk_delete_snippets', { ids: old.map((s) => s.id) });
  const made = [];
  for (const s of created) made.push(await native('create_snippet', { snippet: s }));
  await main.tab.getByRole('tab', { name: 'Snippets', exact: true }).click();
  await emitEvent(app, main, 'refresh-snippets', {});
  await waitFor(async () => (await rows().count()) === created.length);
  await main.tab.mouse.click(5, 5);
  return made;
}

const stored = async (id) => (await native('get_all_snippets')).find((s) => s.id === id);

async function openNewSnippet() {
  await main.tab.getByRole('button', { name: '+ New Snippet' }).click();
  await editor().getByRole('heading', { name: 'New Snippet' }).waitFor();
}

describe('the snippet list', () => {
  it('search and the tag filter apply together', async () => {
    await snippetsAre(
      snippet('sig', { tags: ['work'] }),
      snippet('addr', { tags: ['home'] }),
      snippet('site', { tags: ['work', 'web'] }),
    );
    const bar = main.tab.getByTestId('filter-tags');
    expect(await bar.locator('.filter-chip').allTextContents()).toEqual(['All', 'work 2', 'home 1', 'web 1']);
    await bar.locator('[data-tag="work"]').click();
    expect(await rowTexts()).toEqual(['sig', 'site']);
    await main.tab.getByLabel('Search snippets...').fill('sit');
    expect(await rowTexts()).toEqual(['site']);
    await bar.locator('[data-tag="work"]').click();
    await bar.locator('[data-tag="home"]').click();
    await main.tab.getByText('No matching snippets').waitFor();
    await main.tab.getByLabel('Search snippets...').fill('');
    expect(await rowTexts()).toEqual(['addr']);
    await bar.getByRole('button', { name: 'All' }).click();
    expect(await rowTexts()).toEqual(['addr', 'sig', 'site']);
  });

  it('selects with clicks, Ctrl, Shift, a right-click and a drag, and the editor follows', async () => {
    await snippetsAre(...['a0', 'a1', 'a2', 'a3', 'a4', 'a5'].map((a) => snippet(a)));
    const selected = async () => (await rows().and(main.tab.locator('[aria-selected="true"]')).locator('.abbr-badge').allTextContents()).sort();
    const openAbbreviation = () => editor().getByPlaceholder('addr').inputValue();
    const placeholder = main.tab.getByText('Select a snippet or create a new one');

    await row('a1').click();
    await expect.poll(openAbbreviation).toBe('a1');
    await row('a4').click({ modifiers: ['Control'] });
    await placeholder.waitFor();
    await row('a4').click({ modifiers: ['Control'] });
    await expect.poll(openAbbreviation).toBe('a1');
    await row('a4').click({ modifiers: ['Control'] });
    await row('a3').click({ modifiers: ['Shift'] });
    expect(await selected()).toEqual(['a3', 'a4']);
    await row('a0').click({ modifiers: ['Control', 'Shift'] });
    expect(await selected()).toEqual(['a0', 'a1', 'a2', 'a3', 'a4']);
    await row('a5').click({ button: 'right' });
    expect(await selected()).toEqual(['a5']);
    await expect.poll(openAbbreviation).toBe('a5');
    await main.tab.getByRole('menuitem', { name: 'Delete (1)' }).waitFor();
    await main.tab.mouse.click(5, 5);
    expect(await main.tab.getByRole('menu').count()).toBe(0);

    const box = async (a) => (await row(a).boundingBox());
    const [from, to] = [await box('a0'), await box('a2')];
    await main.tab.mouse.move(from.x + 20, from.y + from.height / 2);
    await main.tab.mouse.down();
    await main.tab.mouse.move(to.x + 20, to.y + to.height / 2, { steps: 8 });
    await main.tab.mouse.up();
    expect(await selected()).toEqual(['a1', 'a2', 'a5']);
    await placeholder.waitFor();
    await main.tab.locator('.record-rows').click({ position: { x: 5, y: 300 } });
    expect(await selected()).toEqual([]);
  });

  it('deleting two asks in the page, and Undo puts them back whole, dated at the undo', async () => {
    const made = await snippetsAre(snippet('one', { tags: ['t'] }), snippet('two'), snippet('three'));
    await row('one').click();
    await row('two').click({ modifiers: ['Control'] });
    await row('two').click({ button: 'right' });
    await main.tab.getByRole('menuitem', { name: 'Delete (2)' }).click();
    const dialog = main.tab.getByRole('dialog', { name: 'Delete Snippets?' });
    await dialog.getByText('Are you sure you want to delete 2 snippets?').waitFor();
    await dialog.getByRole('button', { name: 'Delete' }).click();
    await waitFor(async () => (await rows().count()) === 1);
    expect((await native('get_all_snippets')).map((s) => s.abbreviation)).toEqual(['three']);

    const undo = main.tab.getByRole('button', { name: 'Undo' });
    expect(await undo.getAttribute('title')).toBe('Deleted 2 snippets');
    await undo.click();
    await main.tab.getByText('Undo successful').waitFor();
    await waitFor(async () => (await rows().count()) === 3);
    const back = await native('get_all_snippets');
    // Dated at the undo, so that a sync does not delete them again.
    for (const before of made.slice(0, 2)) {
      const after = back.find((s) => s.id === before.id);
      expect({ ...after, updatedAt: before.updatedAt }).toEqual(before);
      expect(new Date(after.updatedAt) > new Date(before.updatedAt)).toBe(true);
    }
    expect(await undo.count()).toBe(0);
  });

  it('deleting one asks with the confirmation dialog', async () => {
    await snippetsAre(snippet('solo'), snippet('other'));
    await row('solo').click({ button: 'right' });
    const asked = new Promise((resolve) =>
      main.tab.once('dialog', (d) => {
        resolve(d.message());
        d.dismiss();
      }),
    );
    await main.tab.getByRole('menuitem', { name: 'Delete (1)' }).click();
    expect(await asked).toBe('Delete this snippet?');
    await settle();
    expect(await rows().count()).toBe(2);
  });

  it('Ctrl+Z in a text field or editable content leaves the undo alone', async () => {
    const [kept] = await snippetsAre(snippet('keep'), snippet('rich', { isRichText: true, content: '<p>x</p>' }));
    await row('keep').click({ button: 'right' });
    await main.tab.getByRole('menuitem', { name: 'Disable' }).click();
    await waitFor(async () => (await stored(kept.id)).disabled === true);
    const undo = main.tab.getByRole('button', { name: 'Undo' });
    expect(await undo.getAttribute('title')).toBe('Toggled 1 snippet');

    const from = main.sent.length;
    await main.tab.getByLabel('Search snippets...').press('Control+z');
    await row('keep').click();
    await editor().getByPlaceholder('addr').press('Control+z');
    await editor().getByLabel('Content').press('Control+z');
    await row('rich').click();
    await editor().locator('.ProseMirror').click();
    await main.tab.keyboard.press('Control+z');
    await settle();
    expect(main.commands(from)).not.toContain('bulk_restore_snippets');
    expect((await stored(kept.id)).disabled).toBe(true);

    await main.tab.locator('.record-rows').click({ position: { x: 5, y: 150 } });
    await main.tab.keyboard.press('Control+z');
    await waitFor(async () => (await stored(kept.id)).disabled === false);
    await main.tab.getByText('Undo successful').waitFor();
  });

  it('a filter tag that no record carries any more is dropped on reload', async () => {
    const [gone] = await snippetsAre(snippet('a', { tags: ['gone'] }), snippet('b', { tags: ['kept'] }));
    await main.tab.getByTestId('filter-tags').locator('[data-tag="gone"]').click();
    expect(await rowTexts()).toEqual(['a']);
    await native('bulk_remove_tags_snippets', { ids: [gone.id], tags: ['gone'] });
    await emitEvent(app, main, 'refresh-snippets', {});
    await waitFor(async () => (await rows().count()) === 2);
    expect(await main.tab.getByTestId('filter-tags').getByRole('button', { name: 'All' }).getAttribute('class')).toContain(
      'active',
    );
  });

  it('Add Tags completes "work, w" with Tab to "work, web" and adds both', async () => {
    const made = await snippetsAre(
      snippet('w1', { tags: ['work'] }),
      snippet('w2', { tags: ['work'] }),
      snippet('w3', { tags: ['work', 'web'] }),
      snippet('plain'),
    );
    await row('plain').click({ button: 'right' });
    await main.tab.getByRole('menuitem', { name: 'Add Tags...' }).click();
    const dialog = main.tab.getByRole('dialog', { name: 'Add Tags' });
    const field = dialog.getByLabel('Tags');
    await waitFor(() => field.evaluate((input) => document.activeElement === input));
    await field.pressSequentially('w');
    expect(await dialog.getByTestId('tag-completion').textContent()).toBe('ork');
    await field.pressSequentially('ork, w');
    expect(await dialog.getByTestId('tag-completion').textContent()).toBe('eb');
    await field.press('Tab');
    expect(await field.inputValue()).toBe('work, web');
    await field.press('Enter');
    await waitFor(async () => (await stored(made[3].id)).tags.length === 2);
    expect((await stored(made[3].id)).tags).toEqual(['work', 'web']);
    expect(await main.tab.getByRole('button', { name: 'Undo' }).getAttribute('title')).toBe('Added tags to 1 snippet');
  });

  it('imports a CSV file picked in the file dialog and shows the count', async () => {
    await snippetsAre();
    const file = join(files, 'snippets.csv');
    writeFileSync(file, 'csv1,first\ncsv2,"second, with comma"\ncsv3,<img src=x onerror="window.pwned=1">third\n');
    const scripted = await fetch(`${app.origin}/test/file-dialog?token=${app.token}&path=${encodeURIComponent(file)}`);
    expect(scripted.ok).toBe(true);
    await main.tab.getByRole('button', { name: 'Load Snippets' }).click();
    await main.tab.getByRole('menuitem', { name: 'Import from .csv' }).click();
    await main.tab.getByText('Imported 3 snippets from CSV').waitFor();
    expect(await rowTexts()).toEqual(['csv1', 'csv2', 'csv3']);
    const log = (await app.state()).log.map((entry) => entry.action);
    expect(log).toContain('dialog.file(CSV:csv)');

    // The imported HTML opens in the rich editor without running.
    await row('csv3').click();
    await editor().locator('.ProseMirror').getByText('third').waitFor();
    expect(await main.tab.locator('img[src="x"]').count()).toBe(0);
    expect(await main.tab.evaluate(() => window.pwned)).toBeUndefined();
  });

  it('says how many lines it skipped, and the report stays until dismissed', async () => {
    const file = join(files, 'again.csv');
    writeFileSync(file, 'csv1,taken already\n ,no abbreviation\nno content\nnew1,fresh\n');
    await fetch(`${app.origin}/test/file-dialog?token=${app.token}&path=${encodeURIComponent(file)}`);
    await main.tab.getByRole('button', { name: 'Load Snippets' }).click();
    await main.tab.getByRole('menuitem', { name: 'Import from .csv' }).click();
    const report = main.tab.getByText(
      'Imported 1 snippets from CSV; 3 lines skipped: no abbreviation or content, or the abbreviation already there',
    );
    await report.waitFor();
    await settle(3500);
    expect(await report.count()).toBe(1);
    await main.tab.getByRole('button', { name: 'Dismiss message' }).click();
    await waitFor(async () => (await report.count()) === 0);
  });

  it('the import menu opens from the keyboard, and Escape closes it and gives the focus back', async () => {
    const load = main.tab.getByRole('button', { name: 'Load Snippets' });
    await load.focus();
    await main.tab.keyboard.press('Enter');
    await main.tab.getByRole('menu', { name: 'Load Snippets' }).waitFor();
    expect(await main.tab.evaluate(() => document.activeElement.textContent)).toBe('Import from Beeftext file');
    await main.tab.keyboard.press('ArrowDown');
    expect(await main.tab.evaluate(() => document.activeElement.textContent)).toBe('Import from .json');
    await main.tab.keyboard.press('Escape');
    await waitFor(async () => (await main.tab.getByRole('menu').count()) === 0);
    expect(await main.tab.evaluate(() => document.activeElement.textContent)).toBe('Load Snippets');
  });

  it('finds a snippet by what its row shows: its title, else its content', async () => {
    await snippetsAre(snippet('a1', { title: 'Home Address' }), snippet('a2', { content: 'Kind regards, Ann' }));
    const search = main.tab.getByLabel('Search snippets...');
    await search.fill('address');
    await waitFor(async () => (await rowTexts()).join() === 'a1');
    await search.fill('regards, ann');
    await waitFor(async () => (await rowTexts()).join() === 'a2');
    await search.fill('');
  });

  it('a cancelled file dialog imports nothing', async () => {
    const from = main.sent.length;
    await main.tab.getByRole('button', { name: 'Load Snippets' }).click();
    await main.tab.getByRole('menuitem', { name: 'Import from Beeftext file' }).click();
    await waitFor(async () => (await app.state()).log.some((e) => e.action === 'dialog.file(Beeftext:json,btbackup)'));
    await settle();
    expect(main.commands(from).filter((c) => c.startsWith('import_'))).toEqual([]);
  });
});

describe('the snippet editor', () => {
  it('warns of an abbreviation another snippet has, while it is typed and on save', async () => {
    await snippetsAre(snippet('sig'));
    await openNewSnippet();
    const warning = editor().getByRole('status').filter({ hasText: 'Another snippet already uses this abbreviation' });
    await editor().getByPlaceholder('addr').fill('si');
    expect(await warning.count()).toBe(0);
    await editor().getByPlaceholder('addr').fill('sig');
    await warning.waitFor();
    await editor().locator('textarea').fill('second');
    await editor().getByRole('button', { name: 'Save' }).click();
    const question = main.tab.getByRole('dialog', { name: 'Abbreviation Already Used' });
    await question.getByText('Only the first of them in the list expands when it is typed.').waitFor();
    await question.getByRole('button', { name: 'Cancel' }).click();
    expect((await native('get_all_snippets')).length).toBe(1);
    await editor().getByRole('button', { name: 'Save' }).click();
    await question.getByRole('button', { name: 'Save Anyway' }).click();
    await waitFor(async () => (await native('get_all_snippets')).length === 2);
  });

  it('after a new snippet is saved the focus is on the new-snippet button, not lost', async () => {
    await openNewSnippet();
    await editor().getByPlaceholder('addr').fill('fresh');
    await editor().locator('textarea').fill('fresh text');
    await editor().getByRole('button', { name: 'Save' }).click();
    await waitFor(async () => (await main.tab.evaluate(() => document.activeElement.textContent)) === '+ New Snippet');
  });

  it('saves the trimmed abbreviation as the name too', async () => {
    const [imported] = await snippetsAre(snippet('imp', { name: 'Imported name' }));
    await row('imp').click();
    const abbreviation = editor().getByPlaceholder('addr');
    await abbreviation.fill('  imp2 ');
    await editor().getByRole('button', { name: 'Save' }).click();
    await waitFor(async () => (await stored(imported.id)).abbreviation === 'imp2');
    expect((await stored(imported.id)).name).toBe('imp2');
    await expect.poll(() => abbreviation.inputValue()).toBe('imp2');
  });

  it('clearing the title removes it', async () => {
    const [titled] = await snippetsAre(snippet('tt', { title: 'Shown title' }));
    await row('tt').click();
    const title = editor().getByPlaceholder('Display name shown in suggestions');
    await expect.poll(() => title.inputValue()).toBe('Shown title');
    await title.fill('   ');
    await editor().getByRole('button', { name: 'Save' }).click();
    await waitFor(async () => !('title' in (await stored(titled.id))));
    await expect.poll(() => title.inputValue()).toBe('');
  });

  it('Date appends its placeholder at the end; a blank abbreviation disables Save', async () => {
    await snippetsAre();
    await openNewSnippet();
    const content = editor().getByLabel('Content');
    await content.fill('Today is ');
    await content.evaluate((area) => area.setSelectionRange(0, 0));
    await editor().getByRole('button', { name: 'Date' }).click();
    expect(await content.inputValue()).toBe('Today is {{date}}');
    const save = editor().getByRole('button', { name: 'Save' });
    expect(await save.isDisabled()).toBe(true);
    await editor().getByPlaceholder('addr').fill('   ');
    expect(await save.isDisabled()).toBe(true);
    await editor().getByPlaceholder('addr').fill('day');
    expect(await save.isDisabled()).toBe(false);
    await save.click();
    await waitFor(async () => (await native('get_all_snippets')).length === 1);
    expect((await native('get_all_snippets'))[0]).toMatchObject({ abbreviation: 'day', content: 'Today is {{date}}' });
  });

  it('a failed create keeps the editor open with the text and shows the error', async () => {
    const failing = await openMain(app, { answer: { create_snippet: () => ({ ok: false, v: 'Save error: disk full' }) } });
    await untilShown(app, failing);
    await failing.tab.getByRole('button', { name: '+ New Snippet' }).click();
    await failing.tab.getByPlaceholder('addr').fill('keepme');
    await failing.tab.getByLabel('Content').fill('precious text');
    await failing.tab.getByRole('button', { name: 'Save' }).click();
    await failing.tab.getByRole('alert').getByText('Save error: disk full').waitFor();
    expect(await failing.tab.getByLabel('Content').inputValue()).toBe('precious text');
    expect(await failing.tab.getByRole('heading', { name: 'New Snippet' }).count()).toBe(1);
    await failing.tab.close();
  });

  it('the rich editor loads on first use; Bold saves <strong>', async () => {
    await snippetsAre();
    const fresh = await openMain(app);
    const fetched = [];
    fresh.tab.on('request', (request) => fetched.push(new URL(request.url()).pathname));
    await untilShown(app, fresh);
    const pane = fresh.tab.getByTestId('snippet-editor');
    await fresh.tab.getByRole('button', { name: '+ New Snippet' }).click();
    await pane.getByPlaceholder('addr').fill('bold');
    await settle();
    const richScripts = () => fetched.filter((path) => path.includes('richEditorCore'));
    expect(richScripts()).toEqual([]);
    await pane.getByRole('button', { name: 'Rich' }).click();
    await pane.locator('.ProseMirror').click();
    expect(richScripts()).toHaveLength(1);
    await fresh.tab.keyboard.type('hello');
    await fresh.tab.keyboard.press('Control+a');
    await pane.getByRole('button', { name: 'Bold' }).click();
    await pane.getByRole('button', { name: 'Save' }).click();
    await waitFor(async () => (await native('get_all_snippets')).length === 1);
    const [saved] = await native('get_all_snippets');
    expect(saved.isRichText).toBe(true);
    expect(saved.content).toBe('<p><strong>hello</strong></p>');
    expect(fresh.errors).toEqual([]);
    await fresh.tab.close();
  });

  it('keys typed faster than the page renders all stay in the rich editor', async () => {
    await snippetsAre(snippet('fast', { isRichText: true, content: '<p>x</p>' }));
    await row('fast').click();
    const area = editor().locator('.ProseMirror');
    await area.getByText('x').click();
    await main.tab.keyboard.press('End');
    const typed = ' the quick brown fox jumps over the lazy dog';
    const cpu = await main.tab.context().newCDPSession(main.tab);
    await cpu.send('Emulation.setCPUThrottlingRate', { rate: 6 });
    try {
      await main.tab.keyboard.type(typed);
    } finally {
      await cpu.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      await cpu.detach();
    }
    await settle();
    expect(await area.textContent()).toBe(`x${typed}`);
  });

  it('the toolbar sets links that do not open, colours, alignment and tables', async () => {
    const [rich] = await snippetsAre(snippet('tools', { isRichText: true, content: '<p>alpha beta</p>' }));
    await row('tools').click();
    const area = editor().locator('.ProseMirror');
    const tool = (name) => editor().getByRole('button', { name, exact: true });
    await area.getByText('alpha beta').click();
    await main.tab.keyboard.press('End');
    await main.tab.keyboard.press('Shift+Control+ArrowLeft');
    await tool('Link').click();
    await editor().getByLabel('Link address').fill('https://example.com/');
    await editor().getByRole('button', { name: 'Set' }).click();
    const link = area.locator('a[href="https://example.com/"]');
    expect(await link.textContent()).toBe('beta');
    const from = main.sent.length;
    const pages = main.tab.context().pages().length;
    await link.click();
    await settle();
    expect(main.tab.url()).toContain('/index.html');
    expect(main.tab.context().pages().length).toBe(pages);
    expect(main.commands(from)).not.toContain('shell:shell.open');
    await tool('Link').click();
    await editor().getByRole('button', { name: 'Set' }).click();
    expect(await area.locator('a').count()).toBe(0);

    await main.tab.keyboard.press('Home');
    await main.tab.keyboard.press('Shift+Control+ArrowRight');
    await tool('Text Color').click();
    await editor().getByRole('button', { name: '#ef4444' }).click();
    await tool('Highlight').click();
    await editor().getByRole('group', { name: 'Highlight colours' }).getByRole('button', { name: '#eab308' }).click();
    await tool('Align Center').click();
    await main.tab.keyboard.press('End');
    await tool('Insert Table').click();
    expect(await area.locator('table tr').count()).toBe(3);
    expect(await area.locator('table th').count()).toBe(3);
    await tool('Add Row').click();
    await tool('Add Column').click();
    expect(await area.locator('table tr').count()).toBe(4);
    expect(await area.locator('table tr').first().locator('th').count()).toBe(4);
    await editor().getByRole('button', { name: 'Save' }).click();
    await waitFor(async () => (await stored(rich.id)).content.includes('<table'));
    const html = (await stored(rich.id)).content;
    expect(html).toContain('style="text-align: center;"');
    expect(html).toMatch(/<span style="color: (#ef4444|rgb\(239, 68, 68\));?">/);
    expect(html).toMatch(/<mark data-color="#eab308"/);
    await tool('Delete Table').click();
    expect(await area.locator('table').count()).toBe(0);
  });

  it('the tag field completes from the other snippets\' tags with Tab, adds with Enter and takes a chip out', async () => {
    const [own] = await snippetsAre(snippet('mine', { tags: ['work', 'web'] }), snippet('other', { tags: ['home'] }));
    await row('mine').click();
    const field = editor().getByLabel('Add a tag');
    await field.fill('ho');
    expect(await editor().getByTestId('tag-completion').textContent()).toBe('me');
    await field.press('Tab');
    expect(await field.inputValue()).toBe('home');
    await field.press('Enter');
    await editor().getByRole('button', { name: 'Remove tag work' }).click();
    await editor().getByRole('button', { name: 'Save' }).click();
    await waitFor(async () => (await stored(own.id)).tags.join() === 'web,home');
  });

  it('rich to plain asks, then gives plain lines', async () => {
    const [rich] = await snippetsAre(
      snippet('rp', { isRichText: true, content: '<p>one</p><p>two<br>three</p><ul><li><p>four</p></li></ul>' }),
    );
    await row('rp').click();
    await editor().locator('.ProseMirror').getByText('four').waitFor();
    await editor().getByRole('button', { name: 'Plain' }).click();
    const dialog = main.tab.getByRole('dialog', { name: 'Switch to Plain Text?' });
    await dialog.getByText('Your snippet will lose its formatting. Are you sure?').waitFor();
    await dialog.getByRole('button', { name: 'Switch to Plain' }).click();
    expect(await editor().getByLabel('Content').inputValue()).toBe('one\ntwo\nthree\nfour');
    await editor().getByRole('button', { name: 'Save' }).click();
    await waitFor(async () => (await stored(rich.id)).isRichText === false);
    expect((await stored(rich.id)).content).toBe('one\ntwo\nthree\nfour');
  });

  it('stored or pasted <img onerror> and <script> never run', async () => {
    const hostile =
      '<p onclick="window.clicked=1">safe</p><img src=x onerror="window.pwned=1"><script>window.scripted=1</script>';
    const [rich] = await snippetsAre(snippet('evil', { isRichText: true, content: hostile }));
    await row('evil').click();
    const area = editor().locator('.ProseMirror');
    await area.getByText('safe').waitFor();
    await area.click();
    await main.tab.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/html', '<p>pasted</p><img src=y onerror="window.pastedRan=1"><script>window.pastedScript=1</script>');
      data.setData('text/plain', 'pasted');
      document.querySelector('.ProseMirror').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await area.getByText('pasted').waitFor();
    await area.getByText('safe').click();
    await settle(500);
    expect(await editor().locator('img').count()).toBe(0);
    expect(await main.tab.locator('img[src="x"], img[src="y"], script:not([src])').count()).toBe(0);
    expect(await main.tab.locator('[onclick], [onerror]').count()).toBe(0);
    expect(
      await main.tab.evaluate(() => [window.pwned, window.scripted, window.clicked, window.pastedRan, window.pastedScript]),
    ).toEqual([undefined, undefined, undefined, undefined, undefined]);
    await editor().getByRole('button', { name: 'Save' }).click();
    await waitFor(async () => (await stored(rich.id)).content.includes('pasted'));
    expect((await stored(rich.id)).content).not.toMatch(/onerror|onclick|<script|<img/);
  });
});

describe('the genius list', () => {
  it('deletes through its own commands, undoes, and its tag menus leave the undo alone', async () => {
    const make = (abbreviation, template, tags) => native('create_genius_snippet', { snippet: { abbreviation, template, tags } });
    const first = await make('gdear', 'Dear (name: Ann/ Bob), thanks', ['mail']);
    await make('gbye', 'Bye for now', ['mail']);
    await main.tab.getByRole('tab', { name: 'Genius Snippets', exact: true }).click();
    await row('gdear').waitFor();
    expect(await row('gdear').locator('.row-line').textContent()).toBe('Dear');
    expect(await row('gbye').locator('.row-line').textContent()).toBe('Bye for now');

    await row('gdear').click({ button: 'right' });
    await main.tab.getByRole('menuitem', { name: 'Disable' }).click();
    await waitFor(async () => (await native('get_all_genius_snippets')).find((g) => g.id === first.id).disabled);
    const undo = main.tab.getByRole('button', { name: 'Undo' });
    expect(await undo.getAttribute('title')).toBe('Toggled 1 genius snippet');

    await main.tab.getByTestId('filter-tags').locator('[data-tag="mail"]').click({ button: 'right' });
    await main.tab.getByText('Tag: mail').waitFor();
    await main.tab.getByRole('menuitem', { name: 'Disable all' }).click();
    await waitFor(async () => (await native('get_all_genius_snippets')).every((g) => g.disabled));
    expect(await undo.getAttribute('title')).toBe('Toggled 1 genius snippet');
    await main.tab.getByTestId('filter-tags').getByRole('button', { name: 'All' }).click({ button: 'right' });
    await main.tab.getByRole('menuitem', { name: 'Enable all snippets' }).click();
    await waitFor(async () => (await native('get_all_genius_snippets')).every((g) => !g.disabled));

    await row('gdear').click();
    await row('gbye').click({ modifiers: ['Shift'] });
    await row('gbye').click({ button: 'right' });
    await main.tab.getByRole('menuitem', { name: 'Delete (2)' }).click();
    const dialog = main.tab.getByRole('dialog', { name: 'Delete Genius Snippets?' });
    await dialog.getByText('Are you sure you want to delete 2 genius snippets?').waitFor();
    await dialog.getByRole('button', { name: 'Delete' }).click();
    await main.tab.getByText('No genius snippets yet. Create one!').waitFor();
    await main.tab.locator('.record-rows').click({ position: { x: 5, y: 200 } });
    await main.tab.keyboard.press('Control+z');
    await main.tab.getByText('Undo successful').waitFor();
    await waitFor(async () => (await native('get_all_genius_snippets')).length === 2);
    await row('gdear').waitFor();
    expect(main.commands()).toEqual(expect.arrayContaining(['bulk_delete_genius', 'bulk_restore_genius']));
  });
});

describe('the power list', () => {
  it('masks secret text steps and never searches them', async () => {
    const settings = await native('get_settings');
    await native('update_settings', { settings: { ...settings, powerUserEnabled: true, powerSnippetsEnabled: true } });
    await native('create_power_snippet', {
      snippet: {
        abbreviation: 'login',
        elements: [
          { type: 'text', content: 'alice' },
          { type: 'tab' },
          { type: 'text', content: 'hunter2', secret: true },
          { type: 'enter' },
        ],
        tags: [],
      },
    });
    await main.tab.reload();
    await main.tab.locator('.app-body').waitFor();
    await main.tab.getByRole('tab', { name: 'Power Snippets', exact: true }).click();
    const login = row('login');
    await login.waitFor();
    expect(await login.locator('.row-line').textContent()).toBe('2×Text, 1×Tab, 1×Enter');
    expect(await login.getAttribute('title')).toBe('alice → Tab → •••••• → Enter');
    const search = main.tab.getByLabel('Search power snippets...');
    await search.fill('hunter');
    await main.tab.getByText('No matches found').waitFor();
    await search.fill('alice');
    await login.waitFor();
    expect(await main.tab.getByText('hunter2').count()).toBe(0);
  });
});
