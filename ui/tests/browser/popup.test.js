// The suggestion popup page in the program's loopback shell: the engine's
// events come through the test channel as the native side sends them, and
// picks expand into the simulated desktop's editor.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openPage, startQuillet, waitFor } from './quillet.js';
import {
  command,
  desktop,
  emitNative,
  keyPresses,
  openRecordedPage,
  recordEvents,
  tryCommand,
  typeSlowly,
  windowState,
} from './small-windows.js';

const POPUP_SIZE = { width: 320, height: 300 };
let app;
let main;
let popup;
let events;

const match = (id, type, extra = {}) => ({ id, name: `name ${id}`, abbreviation: `ab${id}`, type, tags: [], ...extra });
const rowIds = () => popup.tab.$$eval('.row', (rows) => rows.map((row) => row.dataset.id));
const highlighted = () => popup.tab.$eval('.row.highlighted', (row) => row.dataset.id);
const popupVisible = async () => (await windowState(app, 'popup')).visible;

async function show(matches, input = 'ab') {
  await emitNative(app, 'show-Flowfill', { matches, input, caret_x: 10, caret_y: 20 });
  await waitFor(async () => (await rowIds()).length === matches.length && (await popupVisible()));
}

beforeAll(async () => {
  app = await startQuillet();
  main = await openPage(app, 'index.html', 'main', { connects: false });
  events = await recordEvents(app, main.tab, 'main');
  popup = await openRecordedPage(app, 'popup.html', 'popup', POPUP_SIZE);
});
afterAll(async () => {
  await app?.stop();
});
beforeEach(async () => {
  await emitNative(app, 'hide-Flowfill');
  await waitFor(async () => (await rowIds()).length === 0);
});

describe('rows and highlight', () => {
  it('show-Flowfill fills the rows, highlights the first and shows the window', async () => {
    await show([match('1', 'text', { content: '<p>Hello</p> world' }), match('2', 'vault'), match('3', 'template')], 'hel');
    expect(await rowIds()).toEqual(['1', '2', '3']);
    expect(await highlighted()).toBe('1');
    expect(await popup.tab.textContent('.popup-header')).toBe('Matching: hel');
    expect(await popup.tab.textContent('.row[data-id="1"] .row-second')).toBe('Hello world');
    expect(await popup.tab.textContent('.row[data-id="2"] .row-second')).toBe('User: ********');
    expect(popup.errors.filter((text) => !text.startsWith('Failed to load resource'))).toEqual([]);
  });

  it('the window is as tall as its rows, and grows for the row menu', async () => {
    const bottom = (selector) => popup.tab.$eval(selector, (element) => Math.ceil(element.getBoundingClientRect().bottom));
    const fits = async (height) => (await windowState(app, 'popup')).height === height;
    await show([match('1', 'text'), match('2', 'text')]);
    const two = await bottom('.popup-panel');
    expect(two).toBeLessThan(POPUP_SIZE.height / 2);
    await waitFor(() => fits(two));
    await show([match('1', 'text'), match('2', 'text'), match('3', 'text')]);
    const three = await bottom('.popup-panel');
    expect(three).toBeGreaterThan(two);
    await waitFor(() => fits(three));
    await popup.tab.click('.row[data-id="3"]', { button: 'right' });
    await waitFor(async () => (await windowState(app, 'popup')).height >= (await bottom('.row-menu')));
  });

  it('the arrows clamp at both ends', async () => {
    await show([match('1', 'text'), match('2', 'text'), match('3', 'text')]);
    for (let i = 0; i < 4; i++) await emitNative(app, 'select-next');
    await waitFor(async () => (await highlighted()) === '3');
    for (let i = 0; i < 4; i++) await emitNative(app, 'select-previous');
    await waitFor(async () => (await highlighted()) === '1');
  });

  it('keeps the highlighted row in sight and the panel inside the window', async () => {
    await show(Array.from({ length: 14 }, (_, i) => match(`${i}`, 'text', { content: `row ${i}` })));
    for (let i = 0; i < 13; i++) await emitNative(app, 'select-next');
    await waitFor(async () => (await highlighted()) === '13');
    const { row, list, panel } = await popup.tab.evaluate(() => ({
      row: document.querySelector('.row.highlighted').getBoundingClientRect().toJSON(),
      list: document.querySelector('.popup-list').getBoundingClientRect().toJSON(),
      panel: document.querySelector('.popup-panel').getBoundingClientRect().toJSON(),
    }));
    expect(row.top).toBeGreaterThanOrEqual(list.top - 0.5);
    expect(row.bottom).toBeLessThanOrEqual(list.bottom + 0.5);
    expect(panel.bottom).toBeLessThanOrEqual(POPUP_SIZE.height);
    expect(await popup.tab.isVisible('.popup-footer')).toBe(true);
  });

  it('hide-Flowfill empties the rows and hides the window', async () => {
    await show([match('1', 'text')]);
    await emitNative(app, 'hide-Flowfill');
    await waitFor(async () => !(await popupVisible()));
    expect(await popup.tab.textContent('#root')).toBe('Loading...');
  });
});

describe('picks', () => {
  it.each([
    ['confirm-selection', () => emitNative(app, 'confirm-selection')],
    ['a click on the row', () => popup.tab.click('.row[data-id="missing-2"]')],
  ])('%s calls trigger_expansion; a failed call still hides and empties', async (_, pickIt) => {
    await show([match('missing-1', 'text'), match('missing-2', 'text')]);
    await emitNative(app, 'select-next');
    await waitFor(async () => (await highlighted()) === 'missing-2');
    const before = (await popup.invoked('trigger_expansion')).length;
    await pickIt();
    await waitFor(async () => !(await popupVisible()));
    const calls = (await popup.invoked('trigger_expansion')).slice(before);
    expect(calls.map((call) => call.args)).toEqual([{ snippetId: 'missing-2' }]);
    expect(await rowIds()).toEqual([]);
    expect(popup.logs.some((line) => line.startsWith('Failed to trigger expansion:'))).toBe(true);
  });

  it('a pick while another waits for its reply picks nothing more', async () => {
    await show([match('missing-3', 'text')]);
    const before = (await popup.invoked('trigger_expansion')).length;
    await popup.hold();
    await emitNative(app, 'confirm-selection');
    await waitFor(async () => (await popup.invoked('trigger_expansion')).length === before + 1);
    await popup.tab.click('.row[data-id="missing-3"]');
    await popup.release();
    await waitFor(async () => !(await popupVisible()));
    expect((await popup.invoked('trigger_expansion')).length - before).toBe(1);
  });

  it('a confirmed snippet expands into the editor', async () => {
    const snippet = await command(app, main.tab, 'create_snippet', {
      snippet: { name: 'Greeting', abbreviation: 'grt', content: 'Good morning', tags: [] },
    });
    await desktop.openEditor(app);
    await typeSlowly(app, 'say grt');
    const before = (await desktop.inputs(app)).length;
    await show([match(snippet.id, 'text', { content: 'Good morning' })], 'grt');
    await emitNative(app, 'confirm-selection');
    await waitFor(async () => (await desktop.text(app)) === 'say Good morning');
    expect(keyPresses((await desktop.inputs(app)).slice(before))).toEqual(['BS', 'BS', 'BS', '^V']);
    expect(await desktop.clipboard(app)).toBe('Good morning');
    expect(await popupVisible()).toBe(false);
  });
});

describe('row menu', () => {
  const menuBox = () => popup.tab.$eval('.row-menu', (menu) => menu.getBoundingClientRect().toJSON());
  const menuItems = () => popup.tab.$$eval('.row-menu-item', (items) => items.map((item) => item.textContent));

  it('opens at the pointer, moved inside the window near its edges', async () => {
    await show([match('1', 'text'), match('2', 'text')]);
    const row = await popup.tab.$eval('.row[data-id="2"]', (element) => element.getBoundingClientRect().toJSON());
    await popup.tab.mouse.click(POPUP_SIZE.width - 5, row.top + 5, { button: 'right' });
    const box = await menuBox();
    expect(box.left).toBe(POPUP_SIZE.width - 150);
    expect(box.right).toBeLessThanOrEqual(POPUP_SIZE.width);
    expect(box.bottom).toBeLessThanOrEqual(POPUP_SIZE.height);
    await popup.tab.mouse.click(20, row.top + 5, { button: 'right' });
    expect((await menuBox()).left).toBe(20);
    await popup.tab.mouse.click(5, 5);
    expect(await popup.tab.$('.row-menu')).toBeNull();
  });

  it('offers no Disable for a vault row', async () => {
    await show([match('v', 'vault', { username: 'ann' })]);
    await popup.tab.click('.row[data-id="v"]', { button: 'right' });
    expect(await menuItems()).toEqual(['Edit', 'Delete']);
    await show([match('t', 'text')]);
    await popup.tab.click('.row[data-id="t"]', { button: 'right' });
    expect(await menuItems()).toEqual(['Disable', 'Edit', 'Delete']);
  });

  it('Disable of a template changes only its disabled flag and tells the main window', async () => {
    const template = await command(app, main.tab, 'create_template', {
      template: { name: 'Sign-off', abbreviation: 'so', clipboardData: { plainText: 'Regards' }, tags: ['mail'] },
    });
    await show([match(template.id, 'template', { content: 'Regards' }), match('other', 'text')]);
    await popup.tab.click(`.row[data-id="${template.id}"]`, { button: 'right' });
    await popup.tab.click('text=Disable');
    await waitFor(async () => (await rowIds()).length === 1);
    const after = (await command(app, main.tab, 'get_all_templates')).find((record) => record.id === template.id);
    expect(after).toEqual({ ...template, disabled: true, updatedAt: after.updatedAt });
    expect((await events()).map((event) => event.name)).toContain('refresh-templates');
  });

  it('Delete removes the snippet and sends its refresh event', async () => {
    const snippet = await command(app, main.tab, 'create_snippet', {
      snippet: { name: 'Bye', abbreviation: 'bye', content: 'Goodbye', tags: [] },
    });
    const seen = (await events()).length;
    await show([match(snippet.id, 'text')]);
    await popup.tab.click(`.row[data-id="${snippet.id}"]`, { button: 'right' });
    await popup.tab.click('text=Delete');
    await waitFor(async () => (await rowIds()).length === 0);
    expect((await events()).slice(seen)).toContainEqual({ name: 'refresh-snippets', payload: {} });
    const all = await command(app, main.tab, 'get_all_snippets');
    expect(all.some((record) => record.id === snippet.id)).toBe(false);
  });

  it('Edit opens the main window on the entry', async () => {
    const seen = (await events()).length;
    await show([match('e1', 'power')]);
    await popup.tab.click('.row[data-id="e1"]', { button: 'right' });
    await popup.tab.click('text=Edit');
    await waitFor(async () => !(await popupVisible()));
    expect((await windowState(app, 'main')).visible).toBe(true);
    expect((await events()).slice(seen)).toContainEqual({ name: 'edit-snippet-from-popup', payload: { id: 'e1', type: 'power' } });
  });
});
