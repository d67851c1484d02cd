import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  emitEvent,
  nativeSettings,
  openMain,
  openSettings,
  settle,
  startProgram,
  untilShown,
  waitFor,
} from './mainWindow.js';

let app;
beforeAll(async () => {
  app = await startProgram();
});
afterAll(async () => {
  await app?.stop();
});

const FIRST_LOADS = ['get_snippet_list', 'get_settings', 'vault_get_status', 'get_all_templates'];

describe('start-up', () => {
  it('shows the window only after its four loads answered', async () => {
    const main = await openMain(app, { hold: ['get_all_templates'] });
    await waitFor(() => FIRST_LOADS.every((name) => main.commands().includes(name)));
    await settle(1000);
    expect((await app.state()).windows.main.visible).toBe(false);
    await main.tab.getByText('Loading...').waitFor();
    main.release();
    await untilShown(app, main);
    expect(main.commands().slice(0, 3)).toEqual(['get_app_info', 'auth_init', 'auth_check']);
    expect(main.errors).toEqual([]);
    await main.tab.close();
  });
});

describe('without an account', () => {
  let main;
  beforeAll(async () => {
    main = await openMain(app, {
      init: () => {
        window.audioContexts = 0;
        const Real = window.AudioContext;
        window.AudioContext = class extends Real {
          constructor(...args) {
            super(...args);
            window.audioContexts += 1;
          }
        };
      },
    });
    await untilShown(app, main);
  });
  afterAll(async () => {
    await main.tab.close();
  });

  it('shows no e-mail, no sync badge, no logout and no Cloud Sync', async () => {
    // Under --loopback-ui the program sees no typing, and says so.
    await main.tab.locator('.help-card').getByText('Flowfill Off').waitFor();
    expect(await main.tab.getByText('Flowfill Active').count()).toBe(0);
    await expect(main.tab.locator('.title-email').count()).resolves.toBe(0);
    await expect(main.tab.getByTestId('sync-badge').count()).resolves.toBe(0);
    await expect(main.tab.getByTitle('Logout').count()).resolves.toBe(0);
    await openSettings(main);
    await expect(main.tab.getByText('Cloud Sync', { exact: true }).count()).resolves.toBe(0);
    await main.tab.getByRole('button', { name: 'Sign in to Cloud Sync' }).waitFor();
    await main.tab.getByRole('tab', { name: 'Snippets', exact: true }).click();
  });

  it('"open-snippet-creator" opens a new snippet with the captured text, as text', async () => {
    const captured = 'Hello <img src=x onerror="window.pwned=1"> <b>world</b>';
    await emitEvent(app, main, 'open-snippet-creator', { content: captured });
    const content = main.tab.getByLabel('Content');
    await waitFor(async () => (await content.count()) === 1);
    expect(await content.inputValue()).toBe(captured);
    await main.tab.getByRole('heading', { name: 'New Snippet' }).waitFor();
    expect(await main.tab.getByRole('tab', { name: 'Snippets', exact: true }).getAttribute('aria-selected')).toBe('true');
    expect(await main.tab.locator('img[src="x"], b').count()).toBe(0);
    expect(await main.tab.evaluate(() => window.pwned)).toBeUndefined();
    const { windows } = await app.state();
    expect(windows.main).toMatchObject({ visible: true, focused: true });
    // A press on the empty part of the list closes the editor.
    await main.tab.locator('.record-rows').click({ position: { x: 5, y: 100 } });
    await main.tab.getByText('Select a snippet or create a new one').waitFor();
  });

  it('the power tab follows both of its settings', async () => {
    const powerTab = () => main.tab.getByRole('tab', { name: 'Power Snippets', exact: true }).count();
    expect(await powerTab()).toBe(0);
    await openSettings(main);
    await main.tab.getByRole('button', { name: 'Power User Tools' }).click();
    await main.tab.getByRole('switch', { name: 'Enable Power User Tools' }).click();
    await main.tab.getByRole('switch', { name: 'Power Snippets' }).click();
    await waitFor(async () => (await powerTab()) === 1);
    await main.tab.getByRole('switch', { name: 'Enable Power User Tools' }).click();
    await waitFor(async () => (await powerTab()) === 0);
    await main.tab.getByRole('switch', { name: 'Enable Power User Tools' }).click();
    await waitFor(async () => (await powerTab()) === 1);
    await main.tab.getByRole('switch', { name: 'Power Snippets' }).click();
    await waitFor(async () => (await powerTab()) === 0);
    await main.tab.getByRole('button', { name: 'Close', exact: true }).click();
  });

  it('with playSound off an expansion creates no audio context; with it on, one', async () => {
    expect((await nativeSettings(app, main)).playSound).toBe(false);
    await emitEvent(app, main, 'expand-snippet', { snippet_id: 'x', content: 'y', chars_to_delete: 2 });
    await emitEvent(app, main, 'genius-snippet-triggered', { snippet: {}, parsed: {}, caret_x: 0, caret_y: 0, chars_to_delete: 0 });
    await settle();
    expect(await main.tab.evaluate(() => window.audioContexts)).toBe(0);
    await openSettings(main);
    await main.tab.getByRole('switch', { name: 'Play Sound' }).click();
    await waitFor(async () => (await nativeSettings(app, main)).playSound === true);
    await emitEvent(app, main, 'expand-snippet', { snippet_id: 'x', content: 'y', chars_to_delete: 2 });
    await waitFor(async () => (await main.tab.evaluate(() => window.audioContexts)) === 1);
  });

  it('"edit-snippet-from-popup" with a template nobody holds shows the templates placeholder', async () => {
    await emitEvent(app, main, 'edit-snippet-from-popup', { id: 'no-such-template', type: 'template' });
    await main.tab.getByText('Select a template or create a new one').waitFor();
    expect(await main.tab.getByRole('tab', { name: 'Templates' }).getAttribute('aria-selected')).toBe('true');
    expect(await main.tab.getByTestId('editor-slot').count()).toBe(0);
  });

  it('"refresh-snippets" reloads the snippets', async () => {
    const from = main.sent.length;
    await emitEvent(app, main, 'refresh-snippets', {});
    await waitFor(() => main.commands(from).includes('get_snippet_list'));
  });

  it('the about page shows the version', async () => {
    await openSettings(main);
    await main.tab.getByRole('button', { name: 'About Varnel Quillet' }).click();
    await main.tab.getByText('Version 0.3.4').waitFor();
    await main.tab.getByText('64-bit').waitFor();
  });
});

describe('updates', () => {
  it("a check that finds nothing says you're on the latest version", async () => {
    const main = await openMain(app, { answer: { check_update_with_proxy: () => ({ v: null }) } });
    await untilShown(app, main);
    await openSettings(main);
    await main.tab.getByRole('button', { name: 'Check for Updates' }).click();
    await main.tab.getByText("You're on the latest version!").waitFor();
    await main.tab.getByRole('button', { name: 'Check again' }).waitFor();
    await main.tab.close();
  });

  it('the banner goes when the second check finds no update after all', async () => {
    const main = await openMain(app, {
      answer: {
        check_update_with_proxy: () => ({ v: '9.9.9' }),
        'shell:updater.check': (_, count) => (count === 0 ? { ok: false, v: 'offline' } : { v: null }),
      },
    });
    await untilShown(app, main);
    await main.tab.getByText('Update available: v9.9.9').waitFor({ timeout: 10_000 });
    await main.tab.getByRole('button', { name: 'Update Now' }).click();
    await waitFor(async () => (await main.tab.getByText('Update available: v9.9.9').count()) === 0);
    expect(await main.tab.getByText(/Downloading/).count()).toBe(0);
    await main.tab.close();
  });
});
