import { describe, expect, it } from 'vitest';
import {
  CREATION_DELAY_MS,
  addPageToTemplates,
  addTextToSnippet,
  addToIgnoredWindows,
  targetFromPayload,
} from '../../src/context-menu/actions.js';

// A fake bridge that writes every step into one journal.
function fakeDeps({ failInvoke = null } = {}) {
  const journal = [];
  return {
    journal,
    invoke: async (command, args) => {
      journal.push(args === undefined ? ['invoke', command] : ['invoke', command, args]);
      if (failInvoke) throw failInvoke;
      return null;
    },
    hide: async () => journal.push(['hide']),
    sleep: async (ms) => journal.push(['sleep', ms]),
    log: { log: () => {}, error: (...args) => journal.push(['error', ...args]) },
  };
}

describe('creation items', () => {
  it.each([
    [addTextToSnippet, 'trigger_snippet_creation_from_selection'],
    [addPageToTemplates, 'trigger_template_creation_from_page'],
  ])('hides, waits, then calls %#', async (action, command) => {
    const deps = fakeDeps();
    await action(deps);
    expect(deps.journal).toEqual([['hide'], ['sleep', CREATION_DELAY_MS], ['invoke', command]]);
  });

  it('logs a failed command and leaves the menu hidden', async () => {
    const deps = fakeDeps({ failInvoke: 'Command failed' });
    await addTextToSnippet(deps);
    expect(deps.journal.at(-1)).toEqual(['error', '[ContextMenu] invoke failed:', 'Command failed']);
    expect(deps.journal.filter(([step]) => step === 'hide')).toHaveLength(1);
  });
});

describe('add to ignore windows', () => {
  it.each([
    ['title and class', { window_title: 'Doc', window_class: 'Edit' }, 'Doc', 'Edit'],
    ['title only', { window_title: 'Doc', window_class: '' }, 'Doc', ''],
    ['class only', { window_title: '', window_class: 'Edit' }, '', 'Edit'],
  ])('%s: adds the window, then hides', async (_, target, title, className) => {
    const deps = fakeDeps();
    await addToIgnoredWindows(deps, target);
    expect(deps.journal).toEqual([['invoke', 'add_ignored_window', { title, className }], ['hide']]);
  });

  it('does nothing before a window is known', async () => {
    const deps = fakeDeps();
    await addToIgnoredWindows(deps, { window_title: '', window_class: '' });
    expect(deps.journal).toEqual([]);
  });

  it('keeps the menu open when the command fails', async () => {
    const deps = fakeDeps({ failInvoke: 'Save error: disk full' });
    await addToIgnoredWindows(deps, { window_title: 'Doc', window_class: '' });
    expect(deps.journal.map(([step]) => step)).toEqual(['invoke', 'error']);
  });
});

describe('target window', () => {
  it.each([
    [{ window_title: 'A', window_class: 'B' }, { window_title: 'A', window_class: 'B' }],
    [null, { window_title: '', window_class: '' }],
    [{ window_title: 3, window_class: ['x'] }, { window_title: '', window_class: '' }],
  ])('from %j', (payload, target) => {
    expect(targetFromPayload(payload)).toEqual(target);
  });
});
