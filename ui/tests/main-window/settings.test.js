import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPage } from '../browser/quillet.js';
import {
  emitEvent,
  invokeFrom,
  nativeSettings,
  openMain,
  openSettings,
  settle,
  startProgram,
  untilShown,
  waitFor,
} from './mainWindow.js';

let app;
let main;
beforeAll(async () => {
  app = await startProgram();
  main = await openMain(app);
  await untilShown(app, main);
  await openSettings(main);
});
afterAll(async () => {
  await main?.tab.close();
  await app?.stop();
});

const native = (cmd, args) => invokeFrom(app, main.tab, 'main', cmd, args);
const toggle = (name) => main.tab.getByRole('switch', { name, exact: true }).click();
const until = (check) => waitFor(async () => check(await nativeSettings(app, main)));
const withoutKey = (settings, key) => {
  const { [key]: _, ...rest } = settings;
  return rest;
};

describe('the settings screen', () => {
  it('choosing 7 changes only maxSuggestions, as a number', async () => {
    const before = await nativeSettings(app, main);
    await main.tab.getByLabel('Max Suggestions').selectOption('7');
    await until((s) => s.maxSuggestions === 7);
    const after = await nativeSettings(app, main);
    expect(withoutKey(after, 'maxSuggestions')).toEqual(withoutKey(before, 'maxSuggestions'));
  });

  it('an ignored window added from the context menu survives a toggle', async () => {
    const menu = await openPage(app, 'context-menu.html', 'context-menu', { connects: true });
    await emitEvent(app, main, 'show-context-menu', { window_title: 'Notes', window_class: 'TextEdit' });
    await waitFor(() => menu.logs.some((text) => text.startsWith('[ContextMenu] Received show-context-menu')));
    await native('shell:window.show', { label: 'context-menu' });
    await menu.tab.getByText('Add to ignore windows').click();
    await until((s) => s.ignoredWindows.some((w) => w.title === 'Notes'));
    await menu.tab.close();
    await toggle('Expand on Type');
    await until((s) => s.expandOnType === true);
    expect((await nativeSettings(app, main)).ignoredWindows).toContainEqual({ title: 'Notes', className: 'TextEdit' });
  });

  it('settings written elsewhere (as by a sync) survive a change on the page', async () => {
    const current = await nativeSettings(app, main);
    expect((await native('update_settings', { settings: { ...current, triggerDelay: 450 } })).ok).toBe(true);
    await toggle('Show Vault in Flowfill');
    await until((s) => s.showVaultInIntelliSense !== current.showVaultInIntelliSense);
    expect((await nativeSettings(app, main)).triggerDelay).toBe(450);
  });

  it('two quick edits both land', async () => {
    const before = await nativeSettings(app, main);
    // Both clicks in one task, so the second starts before the first is written.
    await main.tab.evaluate(() => {
      for (const name of ['Keep Vault Unlocked', 'Middle Click to Create Snippet']) {
        document.querySelector(`[role="switch"][aria-label="${name}"]`).click();
      }
    });
    await until(
      (s) =>
        s.vaultStayUnlocked !== before.vaultStayUnlocked &&
        s.createSnippetMiddleClick !== before.createSnippetMiddleClick,
    );
  });

  it('clearing the trigger delay sends 0; typing 1200 sends 1200', async () => {
    const field = main.tab.getByLabel('Trigger Delay (ms)');
    await field.fill('');
    await until((s) => s.triggerDelay === 0);
    await field.fill('1200');
    await until((s) => s.triggerDelay === 1200);
  });

  it('the proxy Save is disabled for a blank URL', async () => {
    await main.tab.getByRole('button', { name: 'Network Proxy' }).click();
    const save = main.tab.getByRole('button', { name: 'Save', exact: true });
    expect(await save.isEnabled()).toBe(true);
    await toggle('Enable Proxy');
    await main.tab.getByLabel('Proxy URL').fill('   ');
    expect(await save.isDisabled()).toBe(true);
    await main.tab.getByLabel('Proxy URL').fill('http://127.0.0.1:3128');
    await save.click();
    await waitFor(async () => (await main.tab.getByRole('dialog').count()) === 0);
    const proxy = await native('get_proxy_config');
    expect(proxy.v).toMatchObject({ enabled: true, url: 'http://127.0.0.1:3128' });
    await main.tab.getByTestId('proxy-dot').waitFor();
    await native('set_proxy_config', { config: { enabled: false, url: '' } });
  });
});

describe('the shortcut recorder', () => {
  const recorder = () => main.tab.getByRole('button', { name: /Alt\+Shift\+S|Ctrl\+Shift\+K|Click to set/ });
  const confirm = () => main.tab.getByTitle('Confirm');
  const record = async () => {
    await recorder().click();
    await main.tab.getByText('Press keys...').waitFor();
  };

  it('refuses a key without Ctrl, Alt or Win, and stores Ctrl+Shift+K', async () => {
    await record();
    await main.tab.keyboard.press('k');
    expect(await main.tab.getByTestId('shortcut-text').textContent()).toBe('K');
    expect(await confirm().isDisabled()).toBe(true);
    const why = () => main.tab.getByTestId('shortcut-problem').textContent();
    expect(await why()).toBe('A shortcut needs Ctrl, Alt or Win as well.');
    await main.tab.keyboard.press('Shift+k');
    expect(await confirm().isDisabled()).toBe(true);
    await main.tab.keyboard.press('Control+Enter');
    expect(await main.tab.getByTestId('shortcut-text').textContent()).toBe('Ctrl+Enter');
    expect(await confirm().isDisabled()).toBe(true);
    expect(await why()).toBe('Enter cannot be part of a shortcut: use a letter, digit or punctuation key.');
    await main.tab.keyboard.down('Control');
    await main.tab.keyboard.down('Shift');
    expect(await main.tab.getByTestId('shortcut-text').textContent()).toBe('Ctrl+Shift...');
    expect(await why()).toBe('Now press a letter, digit or punctuation key with the held keys.');
    await main.tab.keyboard.press('k');
    await main.tab.keyboard.up('Shift');
    await main.tab.keyboard.up('Control');
    expect(await main.tab.getByTestId('shortcut-text').textContent()).toBe('Ctrl+Shift+K');
    expect(await main.tab.getByTestId('shortcut-problem').count()).toBe(0);
    await confirm().click();
    await until((s) => s.createSnippetShortcut === 'Ctrl+Shift+K');
  });

  it('drops an unfinished combination once the modifiers are released', async () => {
    await record();
    await main.tab.keyboard.down('Alt');
    expect(await main.tab.getByTestId('shortcut-text').textContent()).toBe('Alt...');
    await main.tab.keyboard.up('Alt');
    expect(await main.tab.getByTestId('shortcut-text').textContent()).toBe('Press keys...');
    await main.tab.getByTitle('Cancel').click();
    expect((await nativeSettings(app, main)).createSnippetShortcut).toBe('Ctrl+Shift+K');
  });
});

describe('power user tools', () => {
  beforeAll(async () => {
    await main.tab.getByRole('button', { name: 'Power User Tools' }).click();
  });
  afterAll(async () => {
    await main.tab.getByRole('button', { name: 'Close', exact: true }).click();
  });

  it('the master switch makes the rest inert', async () => {
    expect((await nativeSettings(app, main)).powerUserEnabled).toBe(false);
    const lineCut = main.tab.getByRole('switch', { name: 'Smart Line Cut (Ctrl+X)' });
    expect(await lineCut.isDisabled()).toBe(true);
    await lineCut.click({ force: true });
    await settle();
    expect((await nativeSettings(app, main)).lineCutEnabled).toBe(false);
    await toggle('Enable Power User Tools');
    await waitFor(() => lineCut.isEnabled());
    await lineCut.click();
    await until((s) => s.powerUserEnabled && s.lineCutEnabled);
  });

  it('the trigger key stores only F1 to F24', async () => {
    await toggle('Half-QWERTY Mode');
    const field = main.tab.getByLabel('Trigger Key');
    await field.waitFor();
    await field.fill('');
    await field.pressSequentially('f13');
    await until((s) => s.keyboardInverterTriggerKey === 'F13');
    await field.fill('F');
    await settle();
    expect((await nativeSettings(app, main)).keyboardInverterTriggerKey).toBe('F13');
    await field.fill('F25');
    await field.blur();
    await until((s) => s.keyboardInverterTriggerKey === 'F7');
    expect(await field.inputValue()).toBe('F7');
  });

  it('pairing Q with A stores both directions; Reset then Save stores {}', async () => {
    await main.tab.getByRole('button', { name: 'Customize' }).click();
    await main.tab.getByRole('button', { name: 'Edit Mappings' }).click();
    const key = (k) => main.tab.locator(`.key[data-key="${k}"]`);
    await key('Q').click();
    await main.tab.getByText('Now click the key that "Q" should mirror to.').waitFor();
    await key('A').click();
    expect(await key('Q').getAttribute('title')).toBe('Mirrors to: A');
    await main.tab.getByRole('button', { name: 'Save Changes' }).click();
    await until((s) => JSON.stringify(s.keyboardInverterCustomMap) === JSON.stringify({ A: 'Q', Q: 'A' }) ||
      JSON.stringify(s.keyboardInverterCustomMap) === JSON.stringify({ Q: 'A', A: 'Q' }));

    await main.tab.getByRole('button', { name: 'Customize' }).click();
    await main.tab.getByText('Custom Mappings:').waitFor();
    expect(await key('Q').getAttribute('class')).toContain('key-custom');
    await main.tab.getByRole('button', { name: 'Edit Mappings' }).click();
    await main.tab.getByRole('button', { name: 'Reset to Default' }).click();
    await main.tab.getByRole('button', { name: 'Save Changes' }).click();
    await until((s) => Object.keys(s.keyboardInverterCustomMap).length === 0);
  });
});

describe('before the settings load', () => {
  it('the controls stay inert and nothing is written', async () => {
    await native('add_ignored_window', { title: 'Keep', className: 'Me' });
    const page = await openMain(app, {
      answer: { get_settings: () => ({ ok: false, v: 'Failed to read settings' }) },
    });
    await untilShown(app, page);
    await page.tab.getByTitle('Settings').click();
    await page.tab.getByTestId('settings-waiting').waitFor();
    const sound = page.tab.getByRole('switch', { name: 'Play Sound' });
    expect(await sound.isDisabled()).toBe(true);
    expect(await page.tab.getByLabel('Max Suggestions').isDisabled()).toBe(true);
    await sound.click({ force: true });
    await settle();
    expect(page.commands()).not.toContain('update_settings');
    expect((await nativeSettings(app, main)).ignoredWindows).toContainEqual({ title: 'Keep', className: 'Me' });
    await page.tab.close();
  });
});
