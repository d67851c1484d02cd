// What the main window says of the data files it found: a file that could
// not be read is named with the path it was kept under; ten thousand
// snippets open with only the rows in view drawn, and the page asks for the
// contents of those rows only.
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { native } from './editors.js';
import { openMain, settle, startProgram, untilShown, waitFor } from './mainWindow.js';

const UPDATES = { 'shell:updater.check': () => ({ v: null }), check_update_with_proxy: () => ({ v: null }) };

describe('a data file that cannot be read', () => {
  let app;
  let main;
  beforeAll(async () => {
    app = await startProgram(undefined, { files: { 'snippets.json': '{ "snippets": [ cut', 'templates.json': '[' } });
    main = await openMain(app, { answer: UPDATES });
    await untilShown(app, main);
  });
  afterAll(async () => {
    await main?.tab.close();
    await app?.stop();
  });

  it('is named above its list with where it was kept, until dismissed', async () => {
    const notice = main.tab.getByTestId('unreadable-notice');
    await notice.waitFor();
    const text = await notice.textContent();
    expect(text).toContain('snippets.json could not be read, so the list starts empty.');
    const kept = await notice.locator('.kept-as').textContent();
    expect(kept.startsWith(join(app.dataDir, 'snippets.json.unreadable-'))).toBe(true);
    expect(existsSync(kept)).toBe(true);
    expect(await main.tab.getByRole('alert').count()).toBe(1);

    await main.tab.getByRole('tab', { name: 'Templates', exact: true }).click();
    await waitFor(async () => (await notice.textContent())?.includes('templates.json could not be read'));
    await main.tab.getByRole('button', { name: 'Dismiss notice' }).click();
    await waitFor(async () => (await notice.count()) === 0);
    await main.tab.getByRole('tab', { name: 'Snippets', exact: true }).click();
    await notice.waitFor();
  });
});

describe('ten thousand snippets', () => {
  const COUNT = 10_000;
  let app;
  let main;
  let folder;
  beforeAll(async () => {
    app = await startProgram();
    main = await openMain(app, { answer: UPDATES });
    await untilShown(app, main);
    folder = mkdtempSync(join(tmpdir(), 'quillet-many-'));
    const file = join(folder, 'many.csv');
    writeFileSync(file, Array.from({ length: COUNT }, (_, i) => `s${String(i).padStart(5, '0')},text ${i}`).join('\n'));
    const imported = await native(app, main, 'import_snippets_csv', { filePath: file });
    expect(imported.count).toBe(COUNT);
    await main.tab.reload();
    await untilShown(app, main);
  });
  afterAll(async () => {
    await main?.tab.close();
    await app?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  const rows = () => main.tab.locator('.record-row');
  const badge = (row) => row.locator('.abbr-badge').textContent();

  it('asks for the list once at the start, and again on its tab only once a snippet changed', async () => {
    const atStart = main.commands().slice(main.commands().lastIndexOf('get_app_info'));
    expect(atStart.filter((c) => c === 'get_snippet_list')).toHaveLength(1);
    const middle = (await native(app, main, 'get_snippet_list')).find((s) => s.abbreviation === 's05000');
    const lists = (from) => main.commands(from).filter((c) => c === 'get_snippet_list').length;
    const backOnItsTab = async () => {
      await main.tab.getByRole('tab', { name: 'Templates', exact: true }).click();
      await main.tab.getByRole('tab', { name: 'Snippets', exact: true }).click();
      await rows().first().waitFor();
    };
    let from = main.sent.length;
    await backOnItsTab();
    await waitFor(() => main.commands(from).includes('get_snippet_list_version'));
    await settle(500);
    expect(lists(from)).toBe(0);
    await native(app, main, 'update_snippet', { id: middle.id, snippet: { content: 'text 5000' } });
    from = main.sent.length;
    await backOnItsTab();
    await waitFor(() => lists(from) === 1);
  });

  it('shows each row\'s line from the list and asks for no content while scrolling', async () => {
    await rows().first().waitFor();
    const asked = () =>
      main.sent.filter((m) => m.t === 'invoke' && m.cmd === 'get_snippets_by_ids').flatMap((m) => m.args.ids);
    await waitFor(async () => (await rows().first().locator('.row-line').textContent()) === 'text 0');
    expect(main.commands()).toContain('get_snippet_list');
    expect(main.commands()).not.toContain('get_all_snippets');
    const first = asked().length;
    await main.tab.locator('.record-rows').evaluate((box) => {
      box.scrollTop = box.scrollHeight;
    });
    const last = rows().filter({ hasText: 's09999' });
    await waitFor(async () => (await last.locator('.row-line').textContent()) === 'text 9999');
    expect(asked().length).toBe(first);
    await main.tab.locator('.record-rows').evaluate((box) => {
      box.scrollTop = 0;
    });
  });

  it('draws only the rows in view, and reaches the last one from the keyboard', async () => {
    await rows().first().waitFor();
    const drawn = await rows().count();
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(100);
    expect(await rows().first().getAttribute('aria-setsize')).toBe(String(COUNT));

    await main.tab.getByLabel('Search snippets...').focus();
    await main.tab.keyboard.press('ArrowDown');
    await main.tab.keyboard.press('End');
    const active = main.tab.locator('.record-row.active');
    await waitFor(async () => (await active.count()) === 1 && (await badge(active)) === 's09999');
    expect(await active.isVisible()).toBe(true);
    expect(await rows().count()).toBeLessThan(100);
    await main.tab.keyboard.press('Enter');
    await main.tab.getByRole('heading', { name: 'Edit Snippet' }).waitFor();
    expect(await main.tab.getByPlaceholder('addr').inputValue()).toBe('s09999');
  });

  // The badges of the rows that lie in the list's view.
  const rowsInView = () =>
    main.tab.locator('.record-rows').evaluate((box) => {
      const view = box.getBoundingClientRect();
      return [...box.querySelectorAll('.record-row')]
        .filter((row) => {
          const at = row.getBoundingClientRect();
          return at.bottom > view.top && at.top < view.bottom;
        })
        .map((row) => row.querySelector('.abbr-badge').textContent);
    });

  it('shows rows again after a search that found nothing, scrolled to the end before it', async () => {
    const search = main.tab.getByLabel('Search snippets...');
    await search.fill('');
    await rows().first().waitFor();
    await search.focus();
    await main.tab.keyboard.press('ArrowDown');
    await main.tab.keyboard.press('End');
    await waitFor(async () => (await rowsInView()).includes('s09999'));

    await search.fill('nothing-has-this');
    await main.tab.getByText('No matching snippets').waitFor();
    await search.fill('');
    await waitFor(async () => (await rowsInView()).length > 5);
    expect((await rowsInView())[0]).toBe('s00000');

    await search.fill('nothing-has-this');
    await main.tab.getByText('No matching snippets').waitFor();
    await search.fill('s04321');
    await waitFor(async () => (await rowsInView()).length > 0);
    expect(await rowsInView()).toEqual(['s04321']);
    await search.fill('');
  });

  it('a list scrolled to its end and narrowed to one row shows that row', async () => {
    const search = main.tab.getByLabel('Search snippets...');
    await search.fill('');
    await rows().first().waitFor();
    await main.tab.locator('.record-rows').evaluate((box) => {
      box.scrollTop = box.scrollHeight;
    });
    await waitFor(async () => (await rowsInView()).includes('s09999'));
    await search.fill('s00007');
    await waitFor(async () => (await rowsInView()).length > 0);
    expect(await rowsInView()).toEqual(['s00007']);
    await search.fill('');
  });

  it('scrolls to any row, and the search narrows all of them', async () => {
    await main.tab.locator('.record-rows').evaluate((box) => {
      box.scrollTop = box.scrollHeight / 2;
    });
    await waitFor(async () => (await rows().filter({ hasText: 's05000' }).count()) === 1);
    await main.tab.getByLabel('Search snippets...').fill('s0700');
    await waitFor(async () => (await rows().count()) === 10);
    expect(await badge(rows().first())).toBe('s07000');
  });

  it('keeps a list scrolled far down in place while a search finds its rows, then counts them all', async () => {
    const search = main.tab.getByLabel('Search snippets...');
    await search.fill('');
    await main.tab.locator('.record-rows').evaluate((box) => {
      box.scrollTop = box.scrollHeight / 2;
    });
    await waitFor(async () => (await rowsInView()).includes('s05000'));
    await search.fill('text');
    await waitFor(async () => (await rows().first().getAttribute('aria-setsize')) === String(COUNT));
    expect(await rowsInView()).toContain('s05000');
    await search.focus();
    await main.tab.keyboard.press('ArrowDown');
    await main.tab.keyboard.press('End');
    await waitFor(async () => (await rowsInView()).includes('s09999'));
    await search.fill('');
  });
});
