import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ACTION_KINDS } from '../../src/main/lib/powerSequence.js';
import { native, newButton, openEntry, pageErrors, save, saveButton } from './editors.js';
import { openMain, settle, startProgram, untilShown, waitFor } from './mainWindow.js';

const DIALOG_PATH = '/opt/tools/bin/report-tool';

let app;
let main;
beforeAll(async () => {
  app = await startProgram();
  // The power tab is offered only with both of its settings on.
  const setup = await openMain(app);
  const settings = await native(app, setup, 'get_settings');
  await native(app, setup, 'update_settings', { settings: { ...settings, powerUserEnabled: true, powerSnippetsEnabled: true } });
  await setup.tab.close();
  main = await openMain(app, { answer: { 'shell:dialog.open': () => ({ v: DIALOG_PATH }) } });
  await untilShown(app, main);
  await main.tab.getByRole('tab', { name: 'Power Snippets', exact: true }).click();
});
afterAll(async () => {
  await main?.tab.close();
  await app?.stop();
});

const texts = (...contents) => contents.map((content) => ({ type: 'text', content }));
const create = (elements, more = {}) =>
  native(app, main, 'create_power_snippet', {
    snippet: { abbreviation: 'px', title: null, shortcut: null, elements, tags: [], ...more },
  });
const stored = (id) => native(app, main, 'get_power_snippet', { id });
// Opens the snippet as the popup asks; an editor an earlier test left with
// edits is left first with its Cancel, which asks nothing.
async function open(id) {
  const cancel = main.tab.getByRole('button', { name: 'Cancel', exact: true });
  if (await cancel.count()) await cancel.click();
  await openEntry(app, main, 'power', id, 'Edit Power Snippet');
}
const chips = () => main.tab.getByTestId('step-chip');
const chipTexts = () => chips().evaluateAll((all) => all.map((chip) => chip.textContent));

// Every step kind, and a browser step with one action of every kind (the one
// the editor does not offer included), none at its start value.
const EVERY_STEP = [
  { type: 'text', content: 'user@example.com', secret: false },
  { type: 'tab' },
  { type: 'text', content: 's3cret', secret: true },
  { type: 'enter' },
  { type: 'launch', path: '/usr/bin/gedit', args: '--new-window notes.txt' },
  {
    type: 'browser',
    config: {
      start_url: 'https://example.com/login',
      headless: true,
      actions: [
        { action: 'navigate', url: 'https://example.com/a' },
        { action: 'wait_for', selector: '#a', timeout_ms: 1234 },
        { action: 'click', selector: '#b' },
        { action: 'type', selector: '#c', text: 'hello' },
        { action: 'clear', selector: '#d' },
        { action: 'press', key: 'Escape' },
        { action: 'get_text', selector: '#e', store_as: 'e' },
        { action: 'get_attribute', selector: '#f', attribute: 'href', store_as: 'f' },
        { action: 'delay', ms: 250 },
        { action: 'script', code: 'return 1;', store_as: 'r' },
        { action: 'screenshot', path: '/tmp/shot.png' },
        { action: 'select', selector: '#g', value: 'two' },
        { action: 'check', selector: '#h', checked: false },
        { action: 'scroll_to', selector: '#i' },
        { action: 'focus', selector: '#j' },
        { action: 'hover', selector: '#k' },
      ],
      close_after: false,
      chrome_path: '/usr/bin/chromium',
      width: 1024,
      height: 700,
    },
  },
];

describe('the power editor', () => {
  it('keeps every step and every browser action of a stored snippet through a save', async () => {
    const { id } = await create(EVERY_STEP);
    const before = await stored(id);
    await open(id);
    await waitFor(async () => (await chips().count()) === EVERY_STEP.length);
    expect(await chipTexts()).toEqual([
      ' user@example.com',
      ' Tab',
      ' ••••••',
      ' Enter',
      ' gedit',
      ' example.com',
    ]);
    await chips().nth(5).click();
    expect(await main.tab.getByTestId('action-row').count()).toBe(16);
    await main.tab.getByPlaceholder('Add a tag...').fill('kept');
    await main.tab.getByRole('button', { name: 'Add', exact: true }).click();
    await save(main, 'update_power_snippet');
    const after = await stored(id);
    expect(after.elements).toEqual(before.elements);
    expect(after.tags).toEqual(['kept']);
  });

  it('builds every step and all fifteen browser actions, read back by get_power_snippet', async () => {
    const { id } = await create(texts('first'));
    await open(id);
    await main.tab.getByRole('button', { name: '+ Text' }).click();
    await main.tab.getByRole('button', { name: 'Visible', exact: true }).click();
    await main.tab.getByLabel('Content').fill('pa55');
    await main.tab.getByRole('button', { name: '+ Tab' }).click();
    await main.tab.getByRole('button', { name: '+ Enter' }).click();
    await main.tab.getByRole('button', { name: '+ Launch App' }).click();
    await main.tab.getByLabel('Arguments (optional)').fill('--flag');
    await main.tab.getByRole('button', { name: 'Browse...' }).click();
    await waitFor(async () => (await main.tab.getByLabel('Application Path').inputValue()) === DIALOG_PATH);
    await main.tab.getByRole('button', { name: '+ Browser' }).click();
    await main.tab.getByLabel('Start URL *').fill('https://example.org/start');
    for (const [label] of ACTION_KINDS) await main.tab.getByLabel('Add action').selectOption({ label });
    expect(await main.tab.getByLabel('Add action').inputValue()).toBe('');
    const rows = main.tab.getByTestId('action-row');
    expect(await rows.count()).toBe(15);
    await rows.nth(0).getByRole('textbox').fill('#go');
    await rows.nth(4).getByLabel('Milliseconds').fill('250');
    await rows.nth(9).getByLabel('Checked').uncheck();
    await rows.nth(14).getByLabel('JavaScript code to execute').fill('document.title');
    const firstHeader = await rows.nth(0).locator('.action-header span').textContent();
    expect(firstHeader).toBe('1. CLICK');
    await save(main, 'update_power_snippet');

    const { elements } = await stored(id);
    expect(elements.slice(0, 5)).toEqual([
      { type: 'text', content: 'first', secret: false },
      { type: 'text', content: 'pa55', secret: true },
      { type: 'tab' },
      { type: 'enter' },
      { type: 'launch', path: DIALOG_PATH, args: '--flag' },
    ]);
    expect(elements[5].config).toMatchObject({ start_url: 'https://example.org/start', headless: false, close_after: true });
    expect(elements[5].config.actions).toEqual([
      { action: 'click', selector: '#go' },
      { action: 'type', selector: '', text: '' },
      { action: 'wait_for', selector: '', timeout_ms: 5000 },
      { action: 'press', key: 'Enter' },
      { action: 'delay', ms: 250 },
      { action: 'navigate', url: '' },
      { action: 'get_text', selector: '', store_as: '' },
      { action: 'screenshot', path: null },
      { action: 'select', selector: '', value: '' },
      { action: 'check', selector: '', checked: false },
      { action: 'clear', selector: '' },
      { action: 'scroll_to', selector: '' },
      { action: 'hover', selector: '' },
      { action: 'focus', selector: '' },
      { action: 'script', code: 'document.title', store_as: null },
    ]);
  });

  it('reads 0, negative or unreadable numbers as the start value', async () => {
    const { id } = await create([
      { type: 'browser', config: { start_url: 'https://example.com', actions: [{ action: 'delay', ms: 300 }, { action: 'wait_for', selector: '#x', timeout_ms: 900 }] } },
    ]);
    await open(id);
    const delay = main.tab.getByLabel('Milliseconds');
    const timeout = main.tab.getByLabel('Timeout (ms)');
    for (const [typed, ms, timeoutMs] of [
      ['-5', 1000, 5000],
      ['0', 1000, 5000],
      ['abc', 1000, 5000],
      ['250', 250, 250],
    ]) {
      await delay.fill(typed);
      await timeout.fill(typed);
      await save(main, 'update_power_snippet');
      const [delayAction, waitAction] = (await stored(id)).elements[0].config.actions;
      expect([typed, delayAction.ms, waitAction.timeout_ms]).toEqual([typed, ms, timeoutMs]);
    }
    await delay.blur();
    expect(await delay.inputValue()).toBe('250');
  });

  it('dragging the first chip onto the third puts it after the third, and the third onto the first before it', async () => {
    const { id } = await create(texts('a', 'b', 'c', 'd'));
    await open(id);
    await chips().nth(0).dragTo(chips().nth(2));
    expect(await chipTexts()).toEqual([' b', ' c', ' a', ' d']);
    await chips().nth(2).dragTo(chips().nth(0));
    expect(await chipTexts()).toEqual([' a', ' b', ' c', ' d']);
    await chips().nth(0).dragTo(chips().nth(2));
    await save(main, 'update_power_snippet');
    expect((await stored(id)).elements.map((e) => e.content)).toEqual(['b', 'c', 'a', 'd']);
  });

  it('a step moved with the arrows and one removed are saved so, and the tag taken out is gone', async () => {
    const { id } = await create(texts('a', 'b', 'c'), { tags: ['one', 'two'] });
    await open(id);
    await chips().nth(2).click();
    expect(await main.tab.getByTitle('Move Right').isDisabled()).toBe(true);
    await main.tab.getByTitle('Move Left').click();
    expect(await chipTexts()).toEqual([' a', ' c', ' b']);
    await chips().nth(0).click();
    await main.tab.getByTitle('Remove Element').click();
    await main.tab.getByText('Select an element from the preview to edit').waitFor();
    await main.tab.getByRole('button', { name: 'Remove tag two' }).click();
    await save(main, 'update_power_snippet');
    const after = await stored(id);
    expect(after.elements.map((e) => e.content)).toEqual(['c', 'b']);
    expect(after.tags).toEqual(['one']);
  });

  it('shortcut mode saves an empty abbreviation; abbreviation mode then removes the shortcut', async () => {
    const { id } = await create(texts('x'), { abbreviation: 'pwlogin' });
    await open(id);
    await main.tab.getByRole('button', { name: 'Keyboard Shortcut' }).click();
    await main.tab.getByText('No shortcut set').waitFor();
    expect(await saveButton(main).isDisabled()).toBe(true);
    await main.tab.getByRole('button', { name: 'Record' }).click();
    await main.tab.keyboard.down('Control');
    await main.tab.keyboard.down('Shift');
    await main.tab.getByText('Ctrl+Shift...').waitFor();
    await main.tab.keyboard.press('KeyP');
    await main.tab.keyboard.up('Shift');
    await main.tab.keyboard.up('Control');
    await main.tab.getByText('Ctrl+Shift+P').waitFor();
    await main.tab.getByRole('button', { name: 'Confirm' }).click();
    await save(main, 'update_power_snippet');
    expect(await stored(id)).toMatchObject({ abbreviation: '', shortcut: 'Ctrl+Shift+P' });

    await main.tab.getByRole('button', { name: 'Abbreviation', exact: true }).click();
    expect(await main.tab.getByLabel('Abbreviation', { exact: true }).inputValue()).toBe('pwlogin');
    await main.tab.getByLabel('Abbreviation', { exact: true }).fill('  pwlogin2 ');
    await save(main, 'update_power_snippet');
    const after = await stored(id);
    expect(after.abbreviation).toBe('pwlogin2');
    expect(after.shortcut).toBeUndefined();
  });

  it('a stored shortcut opens in shortcut mode', async () => {
    const { id } = await create(texts('x'), { abbreviation: '', shortcut: 'Alt+K' });
    await open(id);
    expect(await main.tab.getByTestId('shortcut-text').textContent()).toBe('Alt+K');
    expect(await main.tab.getByRole('button', { name: 'Keyboard Shortcut' }).getAttribute('aria-pressed')).toBe('true');
    expect(await saveButton(main).isDisabled()).toBe(false);
  });

  it('a stored shortcut without Ctrl, Alt or Win blocks Save until it is recorded again', async () => {
    const { id } = await create(texts('x'), { abbreviation: '', shortcut: 'F5' });
    await open(id);
    await main.tab.getByRole('alert').getByText(/needs one letter, digit or punctuation key/).waitFor();
    expect(await saveButton(main).isDisabled()).toBe(true);
    await main.tab.getByRole('button', { name: 'Record' }).click();
    await main.tab.keyboard.press('Control+Alt+KeyR');
    await main.tab.getByRole('button', { name: 'Confirm' }).click();
    await save(main, 'update_power_snippet');
    expect((await stored(id)).shortcut).toBe('Ctrl+Alt+R');
  });

  it('the recorder takes no shortcut without Ctrl, Alt or Win, nor one without a printable key', async () => {
    const { id } = await create(texts('x'));
    await open(id);
    await main.tab.getByRole('button', { name: 'Keyboard Shortcut' }).click();
    await main.tab.getByRole('button', { name: 'Record' }).click();
    const confirm = main.tab.getByRole('button', { name: 'Confirm' });
    const shown = main.tab.getByTestId('shortcut-text');
    for (const [keys, text, usable] of [
      ['KeyP', 'P', false],
      ['Shift+KeyP', 'Shift+P', false],
      ['Control+F5', 'Ctrl+F5', false],
      ['Control+Enter', 'Ctrl+Enter', false],
      ['Alt+KeyK', 'Alt+K', true],
    ]) {
      await main.tab.keyboard.press(keys);
      await waitFor(async () => (await shown.textContent()) === text);
      expect([keys, await confirm.isDisabled()]).toEqual([keys, !usable]);
    }
    await main.tab.keyboard.down('Control');
    await main.tab.keyboard.up('Control');
    await waitFor(async () => (await shown.textContent()) === 'Press keys...');
    expect(await confirm.isDisabled()).toBe(true);
    await main.tab.getByRole('group', { name: 'Shortcut recorder' }).getByRole('button', { name: 'Cancel' }).click();
    await main.tab.getByText('No shortcut set').waitFor();
  });

  it('drops blank steps on save and keeps Save off while every step is blank', async () => {
    const { id } = await create(texts('keep'));
    await open(id);
    await main.tab.getByLabel('Content').fill('  ');
    expect(await saveButton(main).isDisabled()).toBe(true);
    await main.tab.getByRole('button', { name: '+ Launch App' }).click();
    await main.tab.getByRole('button', { name: '+ Tab' }).click();
    await main.tab.getByRole('button', { name: '+ Browser' }).click();
    await save(main, 'update_power_snippet');
    expect((await stored(id)).elements).toEqual([{ type: 'tab' }]);
  });

  it('a new power snippet is created and the editor closes', async () => {
    await newButton(main).click();
    await main.tab.getByRole('heading', { name: 'New Power Snippet' }).waitFor();
    await main.tab.getByLabel('Abbreviation', { exact: true }).fill(' pw ');
    await main.tab.getByLabel('Content').fill('hello');
    const from = main.sent.length;
    await saveButton(main).click();
    await main.tab.getByText('Select a power snippet or create a new one').waitFor();
    const call = main.sent.slice(from).find((m) => m.cmd === 'create_power_snippet');
    expect(call.args.snippet).toEqual({
      abbreviation: 'pw',
      title: null,
      shortcut: null,
      elements: [{ type: 'text', content: 'hello' }],
      tags: [],
    });
  });

  it('what is typed the moment a new editor opens is kept', async () => {
    // Typed right after the first render, before the page paints.
    await main.tab.evaluate(async () => {
      document.querySelector('.left-column .new-entry').click();
      await new Promise((resolve) => setTimeout(resolve, 0));
      const field = document.querySelector('input[aria-label="Abbreviation"]');
      field.value = 'quick';
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await settle();
    expect(await main.tab.getByLabel('Abbreviation', { exact: true }).inputValue()).toBe('quick');
    await main.tab.getByRole('button', { name: 'Cancel', exact: true }).click();
    await main.tab.getByText('Select a power snippet or create a new one').waitFor();
  });

  it('logged no error', () => {
    expect(pageErrors(main)).toEqual([]);
  });

  it('a failed save is shown in the editor, which keeps its state', async () => {
    const failing = await openMain(app, { answer: { update_power_snippet: () => ({ ok: false, v: 'Save error: disk full' }) } });
    await untilShown(app, failing);
    await failing.tab.getByRole('tab', { name: 'Power Snippets', exact: true }).click();
    const { id } = await create(texts('x'));
    await openEntry(app, failing, 'power', id, 'Edit Power Snippet');
    await failing.tab.getByLabel('Title (optional)').fill('Kept');
    await failing.tab.getByRole('button', { name: 'Save', exact: true }).click();
    await failing.tab.getByRole('alert').getByText('Failed to save power snippet: Save error: disk full').waitFor();
    expect(await failing.tab.getByLabel('Title (optional)').inputValue()).toBe('Kept');
    await failing.tab.close();
  });
});
