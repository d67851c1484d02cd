// From the keyboard to the pages and back: keys typed into the simulated
// desktop's editor reach the typing engine, which shows the popup or opens the
// genius builder, and the page's pick or Enter expands into the editor.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPage, startQuillet, waitFor } from './quillet.js';
import { command, desktop, openRecordedPage, typeSlowly, windowState } from './small-windows.js';

let app;
let main;
let popup;
let builder;

// Waits for the window; false when it did not show in time.
async function shows(label, timeoutMs = 5000) {
  try {
    await waitFor(async () => (await windowState(app, label)).visible, timeoutMs);
    return true;
  } catch {
    return false;
  }
}

beforeAll(async () => {
  app = await startQuillet();
  main = await openPage(app, 'index.html', 'main', { connects: false });
  // The main window shows itself once its first loads are done; the editor
  // opened after that keeps the focus while the test types.
  expect(await shows('main', 10_000)).toBe(true);
  popup = await openRecordedPage(app, 'popup.html', 'popup', { width: 320, height: 300 });
  builder = await openRecordedPage(app, 'genius-builder.html', 'genius-builder', { width: 500, height: 400 });
});
afterAll(async () => {
  await app?.stop();
});

describe('journeys', () => {
  it('typing shows the popup, and a click on the suggestion expands it into the editor', async () => {
    const snippet = await command(app, main.tab, 'create_snippet', {
      snippet: { name: 'Greeting', abbreviation: 'grt', content: 'Good morning', tags: [] },
    });
    await desktop.openEditor(app);
    await typeSlowly(app, 'hi gr');
    expect(await shows('popup')).toBe(true);
    await popup.tab.waitForSelector(`.row[data-id="${snippet.id}"]`);
    expect(await popup.tab.textContent('.popup-header')).toBe('Matching: gr');
    await popup.tab.click(`.row[data-id="${snippet.id}"]`);
    await waitFor(async () => (await desktop.text(app)) === 'hi Good morning');
    await waitFor(async () => !(await windowState(app, 'popup')).visible);
  });

  it('a genius abbreviation opens the builder, and Enter fills the editor', async () => {
    await command(app, main.tab, 'create_genius_snippet', {
      snippet: { abbreviation: 'hlo', title: 'Hello', template: 'Hello $(input:Name:text)!', tags: [] },
    });
    await desktop.openEditor(app);
    await typeSlowly(app, 'hlo ');
    expect(await shows('genius-builder')).toBe(true);
    await builder.tab.waitForSelector('input[name="genius-input-0"]');
    expect(await builder.tab.textContent('.builder-title')).toBe('Hello');
    await builder.tab.keyboard.type('Ann');
    await builder.tab.keyboard.press('Enter');
    await waitFor(async () => (await desktop.text(app)).startsWith('Hello Ann!'));
    expect(await desktop.text(app)).not.toContain('hlo');
    expect((await windowState(app, 'genius-builder')).visible).toBe(false);
  });
});
