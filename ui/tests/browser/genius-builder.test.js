// The genius builder page in the program's loopback shell: the trigger event
// comes through the test channel as the native side sends it, the form is
// filled with the browser's keyboard, and the expansion pastes into the
// simulated desktop's editor.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPage, startQuillet, waitFor } from './quillet.js';
import { letter as letterParsed } from '../unit/genius-letter.js';
import { command, desktop, emitNative, keyPresses, openRecordedPage, tryCommand, typeSlowly, windowState } from './small-windows.js';

const LETTER = 'Dear $(input:Name:text), (1: Cheers/ 2: Best)';

let app;
let main;
let builder;
let letter;

const expandCalls = () => builder.invoked('expand_genius_snippet');
const closeCalls = () => builder.invoked('notify_genius_builder_closed');
const panelShown = () => builder.tab.$$eval('.builder-panel', (panels) => panels.length > 0);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Opens the form as the native side does: the window shown, then the event.
async function trigger(snippet, parsed, charsToDelete = 0) {
  await tryCommand(app, main.tab, 'shell:window.show', { label: 'genius-builder' });
  await emitNative(app, 'genius-snippet-triggered', {
    snippet,
    parsed,
    caret_x: 0,
    caret_y: 0,
    chars_to_delete: charsToDelete,
  });
  await builder.tab.waitForSelector('.builder-panel');
}

beforeAll(async () => {
  app = await startQuillet();
  main = await openPage(app, 'index.html', 'main', { connects: false });
  builder = await openRecordedPage(app, 'genius-builder.html', 'genius-builder', { width: 500, height: 400 });
  letter = await command(app, main.tab, 'create_genius_snippet', {
    snippet: { abbreviation: 'dear', title: null, template: LETTER, tags: [] },
  });
});
afterAll(async () => {
  await app?.stop();
});

describe('genius builder', () => {
  it('shows the form with the abbreviation, fields and preview', async () => {
    await trigger(letter, letterParsed);
    expect(await builder.tab.textContent('.builder-title')).toBe('dear');
    expect(await builder.tab.getAttribute('input[name="genius-input-0"]', 'placeholder')).toBe('Name');
    expect(await builder.tab.textContent('.preview-text')).toBe('Dear [...], [...]');
    expect(await builder.tab.isDisabled('.expand-button')).toBe(true);
  });

  it('Escape hides the window and tells the native side, without expanding', async () => {
    await trigger(letter, letterParsed);
    const expands = (await expandCalls()).length;
    const closes = (await closeCalls()).length;
    await builder.tab.keyboard.type('Ann');
    await builder.tab.keyboard.press('Escape');
    await waitFor(async () => (await closeCalls()).length === closes + 1);
    expect((await windowState(app, 'genius-builder')).visible).toBe(false);
    expect((await expandCalls()).length).toBe(expands);
    if ((await tryCommand(app, main.tab, 'notify_genius_builder_closed')).ok) {
      await waitFor(async () => !(await panelShown()));
    }
  });

  it('refuses hexadecimal, Infinity and NaN in a number field', async () => {
    const age = { segments: [{ type: 'input', label: 'Age', validation: 'number', regex: null }], choice_count: 0 };
    await trigger(letter, age);
    const box = 'input[name="genius-input-0"]';
    for (const [text, kept] of [
      ['0x10', ''],
      ['Infinity', ''],
      ['NaN', ''],
      ['-', ''],
      [' 7 ', ' 7 '],
      ['-3.5', '-3.5'],
      ['1e3', '1e3'],
      ['12a', '1e3'],
    ]) {
      await builder.tab.fill(box, text);
      expect(await builder.tab.inputValue(box)).toBe(kept);
    }
    await builder.tab.keyboard.press('Escape');
  });

  it('a second Enter, or an Enter during the auto-expand, sends one expansion', async () => {
    const missing = { ...letter, id: 'no-such-genius-snippet' };
    await trigger(missing, letterParsed);
    const before = (await expandCalls()).length;
    await builder.tab.keyboard.type('Ann');
    await builder.tab.keyboard.press('Tab');
    await builder.hold();
    await builder.tab.keyboard.press('1');
    await builder.tab.keyboard.press('Enter');
    await sleep(100);
    await builder.tab.keyboard.press('Enter');
    expect((await expandCalls()).length - before).toBe(1);
    // The call fails: the form stays open and complete, and Enter tries again.
    await builder.release();
    await waitFor(async () => builder.logs.some((line) => line.startsWith('Failed to expand genius snippet:')));
    expect(await builder.tab.isEnabled('.expand-button')).toBe(true);
    await builder.tab.keyboard.press('Enter');
    await waitFor(async () => (await expandCalls()).length - before === 2);
  });

  it('while it is open the popup stays hidden and no abbreviation expands', async () => {
    await command(app, main.tab, 'create_snippet', {
      snippet: { name: 'grt', abbreviation: 'grt', content: 'Good morning', tags: [] },
    });
    const popup = await openRecordedPage(app, 'popup.html', 'popup', { width: 320, height: 300 });
    await desktop.openEditor(app);
    await typeSlowly(app, 'dear ');
    await waitFor(async () => (await windowState(app, 'genius-builder')).visible);
    await builder.tab.waitForSelector('input[name="genius-input-0"]');
    const before = (await desktop.inputs(app)).length;
    // What the user types while the builder has the focus answers its fields.
    const shows = () => popup.logs.filter((line) => line.startsWith('[Popup] Received show event')).length;
    const shown = shows();
    await typeSlowly(app, 'gr');
    await waitFor(() => shows() > shown);
    await typeSlowly(app, 't ');
    await sleep(500);
    expect(await popup.tab.$$eval('.row', (rows) => rows.length)).toBe(0);
    expect((await windowState(app, 'popup')).visible).toBe(false);
    expect(keyPresses((await desktop.inputs(app)).slice(before))).toEqual([]);
    await builder.tab.keyboard.press('Escape');
    await waitFor(async () => !(await windowState(app, 'genius-builder')).visible);
    await popup.tab.close();
  });

  it('fills the letter by keyboard and pastes "Dear Ann, Cheers" into the editor', async () => {
    await desktop.openEditor(app);
    await typeSlowly(app, 'dear');
    const before = (await desktop.inputs(app)).length;
    // Opened the way a pick in the popup opens it: over the editor, which the
    // completion then types into.
    await command(app, main.tab, 'trigger_expansion', { snippetId: letter.id });
    await builder.tab.waitForSelector('input[name="genius-input-0"]');
    await builder.tab.keyboard.type('Ann');
    await builder.tab.keyboard.press('Tab');
    await builder.tab.keyboard.press('1');
    await waitFor(async () => (await desktop.text(app)) === 'Dear Ann, Cheers');
    expect(await desktop.clipboard(app)).toBe('Dear Ann, Cheers');
    expect(keyPresses((await desktop.inputs(app)).slice(before))).toEqual(['BS', 'BS', 'BS', 'BS', '^V']);
    expect((await expandCalls()).at(-1).args).toEqual({ snippetId: letter.id, selections: ['Ann', 0], charsToDelete: 4 });
    await waitFor(async () => !(await windowState(app, 'genius-builder')).visible);
  });
});
