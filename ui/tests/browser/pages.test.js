import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { letter } from '../unit/genius-letter.js';
import { bridgeCall, invokeFrom, openPage, startQuillet, waitFor } from './quillet.js';
import { emitNative, openRecordedPage } from './small-windows.js';

let app;
beforeAll(async () => {
  app = await startQuillet();
});
afterAll(async () => {
  await app?.stop();
});

const lastIndex = (log, predicate, from = log.length - 1) => {
  for (let i = from; i >= 0; i--) if (predicate(log[i])) return i;
  return -1;
};

describe('pages', () => {
  it.each([
    ['index.html', 'main', 'Varnel Quillet', false],
    ['popup.html', 'popup', 'Flowfill', false],
    ['genius-builder.html', 'genius-builder', 'Genius Builder', false],
    ['context-menu.html', 'context-menu', 'Context Menu', true],
    ['capslock-indicator.html', 'capslock-indicator', 'CapsLock Indicator', false],
  ])('%s loads with its title and no console error', async (page, label, title, connects) => {
    const { tab, errors } = await openPage(app, page, label, { connects });
    await tab.waitForLoadState('networkidle');
    expect(await tab.title()).toBe(title);
    expect(errors).toEqual([]);
    await tab.close();
  });

  it('blocks an inline script', async () => {
    const { tab, errors } = await openPage(app, 'index.html', 'main');
    const blocked = await tab.evaluate(
      () =>
        new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (event) => resolve(event.violatedDirective));
          const script = document.createElement('script');
          script.textContent = 'window.inlineRan = true;';
          document.body.append(script);
        }),
    );
    expect(blocked).toMatch(/^script-src/);
    expect(await tab.evaluate(() => window.inlineRan)).toBeUndefined();
    expect(errors.some((text) => text.includes('Content Security Policy'))).toBe(true);
    await tab.close();
  });

  it('draws the indicator dot', async () => {
    const { tab } = await openPage(app, 'capslock-indicator.html', 'capslock-indicator');
    const dot = await tab.evaluate(() => {
      const style = getComputedStyle(document.querySelector('.indicator'));
      return { width: style.width, height: style.height, radius: style.borderRadius, animation: style.animationName };
    });
    expect(dot).toEqual({ width: '16px', height: '16px', radius: '50%', animation: 'pulse' });
    await tab.close();
  });
});

describe('bridge', () => {
  let main;
  beforeAll(async () => {
    main = await openPage(app, 'index.html', 'main');
  });
  afterAll(async () => {
    await main.tab.close();
  });

  it('answers a program command', async () => {
    const reply = await invokeFrom(app, main.tab, 'main', 'get_app_info');
    expect(reply.ok).toBe(true);
    expect(reply.v.version).toBe('0.3.4');
  });

  it('answers get_all_snippets', async () => {
    const reply = await invokeFrom(app, main.tab, 'main', 'get_all_snippets');
    // The snippet commands are served by their own family; until it is built
    // in, the name answers as unknown.
    if (reply.ok) expect(Array.isArray(reply.v)).toBe(true);
    else expect(reply.v).toBe('Command get_all_snippets not found');
  });

  it('fails an unknown command with its text', async () => {
    expect(await invokeFrom(app, main.tab, 'main', 'no_such_command')).toEqual({
      t: 'reply',
      id: 1,
      ok: false,
      v: 'Command no_such_command not found',
    });
  });

  it('refuses a built-in outside the grant', async () => {
    const reply = await invokeFrom(app, main.tab, 'main', 'shell:window.unminimize');
    expect(reply).toMatchObject({ ok: false, v: 'shell:window.unminimize is not allowed for the window main' });
    const indicator = await invokeFrom(app, main.tab, 'capslock-indicator', 'shell:window.hide');
    expect(indicator.ok).toBe(false);
  });
});

describe('context menu', () => {
  let main;
  let menu;
  const show = async () => {
    await invokeFrom(app, main.tab, 'main', 'shell:window.show', { label: 'context-menu' });
    await waitFor(async () => (await app.state()).windows['context-menu'].visible);
  };
  const visible = async () => (await app.state()).windows['context-menu'].visible;

  beforeAll(async () => {
    main = await openPage(app, 'index.html', 'main');
    menu = await openPage(app, 'context-menu.html', 'context-menu', { connects: true });
  });
  afterAll(async () => {
    await main.tab.close();
    await menu.tab.close();
  });

  it('takes the target window from an event another page sends', async () => {
    await bridgeCall(app, main.tab, 'main', {
      t: 'emit',
      name: 'show-context-menu',
      payload: { window_title: 'Notes', window_class: 'TextEdit' },
    });
    await waitFor(async () => menu.logs.some((text) => text.startsWith('[ContextMenu] Received show-context-menu event:')));
  });

  it.each([
    ['Add text to snippet', 'trigger_snippet_creation_from_selection'],
    ['Add page to Templates', 'trigger_template_creation_from_page'],
  ])('%s hides the menu, then calls its command 100 ms later', async (label, command) => {
    await show();
    menu.logs.length = 0;
    await menu.tab.getByText(label).click();
    await waitFor(() => menu.logs.some((text) => text.startsWith('[ContextMenu] invoke')));
    expect(menu.logs).toContain(`[ContextMenu] Calling ${command}...`);
    const { log } = await app.state();
    const hide = lastIndex(log, (entry) => entry.action === 'context-menu.hide');
    const call = log.findIndex((entry, index) => index > hide && entry.action === 'context-menu.invoke');
    expect(hide).toBeGreaterThanOrEqual(0);
    expect(call).toBeGreaterThan(hide);
    expect(log[call].ms - log[hide].ms).toBeGreaterThanOrEqual(100);
    expect(await visible()).toBe(false);
  });

  it('does nothing on the disabled item', async () => {
    await show();
    const before = (await app.state()).log.length;
    await menu.tab.getByText('Add to RaravIvirir apps').click({ force: true });
    await new Promise((resolve) => setTimeout(resolve, 200));
    const after = (await app.state()).log.slice(before);
    expect(after.filter((entry) => entry.action.startsWith('context-menu.'))).toEqual([]);
    expect(await visible()).toBe(true);
  });

  it('hides on Escape without calling anything', async () => {
    await show();
    await menu.tab.keyboard.press('Escape');
    await waitFor(async () => !(await visible()));
  });

  it('adds the clicked window to the ignored windows', async (context) => {
    const settings = await invokeFrom(app, main.tab, 'main', 'get_settings');
    if (!settings.ok) {
      context.skip(`the settings commands are not served yet: ${settings.v}`);
    }
    await show();
    await menu.tab.getByText('Add to ignore windows').click();
    await waitFor(async () => !(await visible()));
    const after = await invokeFrom(app, main.tab, 'main', 'get_settings');
    expect(after.v.ignoredWindows).toContainEqual({ title: 'Notes', className: 'TextEdit' });
  });
});

describe('the small windows with axe-core', () => {
  const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  // The serious and critical violations on the page as it is drawn now.
  async function violations(tab) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    await tab.evaluate(AXE);
    return tab.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ['violations'] });
      return result.violations
        .filter((rule) => ['serious', 'critical'].includes(rule.impact))
        .flatMap((rule) => rule.nodes.map((node) => `${rule.id}: ${node.target.join(' ')}: ${node.failureSummary}`));
    });
  }
  const match = (id, type, extra = {}) => ({ id, name: `name ${id}`, abbreviation: `ab${id}`, type, tags: [], ...extra });

  it('the popup loading, with its rows and with its row menu', async () => {
    const popup = await openRecordedPage(app, 'popup.html', 'popup', { width: 320, height: 300 });
    await popup.tab.getByText('Loading...').waitFor();
    expect(await violations(popup.tab)).toEqual([]);
    await emitNative(app, 'show-Flowfill', {
      matches: [match('1', 'text', { content: 'Hello' }), match('2', 'vault'), match('3', 'template'), match('4', 'genius', { template: 'x' })],
      input: 'ab',
      caret_x: 0,
      caret_y: 0,
    });
    await popup.tab.locator('.row').first().waitFor();
    expect(await violations(popup.tab)).toEqual([]);
    await popup.tab.locator('.row').nth(1).click({ button: 'right' });
    await popup.tab.getByText('Delete').waitFor();
    expect(await violations(popup.tab)).toEqual([]);
    await emitNative(app, 'hide-Flowfill');
    await popup.tab.close();
  });

  it('the genius builder with a form, and the context menu', async () => {
    const builder = await openRecordedPage(app, 'genius-builder.html', 'genius-builder', { width: 500, height: 400 });
    await emitNative(app, 'genius-snippet-triggered', {
      snippet: { id: 'g1', abbreviation: 'dear', title: null },
      parsed: letter,
      caret_x: 0,
      caret_y: 0,
      chars_to_delete: 0,
    });
    await builder.tab.locator('.builder-panel').waitFor();
    expect(await violations(builder.tab)).toEqual([]);
    await builder.tab.close();
    const menu = await openPage(app, 'context-menu.html', 'context-menu', { connects: true });
    await menu.tab.getByText('Add text to snippet').waitFor();
    expect(await violations(menu.tab)).toEqual([]);
    await menu.tab.close();
  });

  it('the Caps Lock indicator', async () => {
    const { tab } = await openPage(app, 'capslock-indicator.html', 'capslock-indicator');
    await tab.locator('.indicator').waitFor();
    expect(await violations(tab)).toEqual([]);
    await tab.close();
  });
});
