import { describe, expect, it } from 'vitest';
import { createPopup } from '../../src/popup/popup-controller.js';

// A fake bridge that writes every step into one journal; `fail` names the
// commands or events that fail, `hold` the commands whose reply waits until
// released; `builder` says whether the genius builder is on the screen (a
// question that is not journaled), or "fails".
function fakeDeps({ fail = [], hold = [], builder = false } = {}) {
  const journal = [];
  const held = [];
  const step = (entry, name) =>
    new Promise((resolve, reject) => {
      journal.push(entry);
      const settle = () => (fail.includes(name) ? reject(`${name} failed`) : resolve(null));
      if (hold.includes(name)) held.push(settle);
      else settle();
    });
  return {
    journal,
    release: () => held.splice(0).forEach((settle) => settle()),
    invoke: (cmd, args) => step(['invoke', cmd, args], cmd),
    emit: (name, payload) => step(['emit', name, payload], name),
    showSelf: () => step(['show'], 'show'),
    hideSelf: () => step(['hide'], 'hide'),
    openMain: () => step(['openMain'], 'openMain'),
    builderShown: () => (builder === 'fails' ? Promise.reject('no answer') : Promise.resolve(builder)),
    log: { log: () => {}, error: (...args) => journal.push(['error', ...args]) },
  };
}

const rows = [
  { id: 's1', type: 'text', abbreviation: 'a1' },
  { id: 'v1', type: 'vault', abbreviation: 'a2' },
  { id: 't1', type: 'template', abbreviation: 'a3' },
];

async function shown(deps, matches = rows) {
  const popup = createPopup(deps);
  await popup.show({ matches, input: 'a', caret_x: 1, caret_y: 2 });
  deps.journal.length = 0;
  return popup;
}

describe('events', () => {
  it('show fills the rows, highlights the first, closes the menu and shows the window', async () => {
    const deps = fakeDeps();
    const popup = await shown(deps);
    popup.selectNext();
    popup.openMenu(1, 10, 10, 320, 300);
    await popup.show({ matches: rows, input: 'ab' });
    expect(popup.state).toMatchObject({ matches: rows, input: 'ab', selected: 0, menu: null });
    expect(deps.journal).toEqual([['show']]);
  });

  it('hide empties the rows and hides the window', async () => {
    const deps = fakeDeps();
    const popup = await shown(deps);
    popup.selectNext();
    await popup.hide();
    expect(popup.state).toMatchObject({ matches: [], selected: 0, menu: null });
    expect(deps.journal).toEqual([['hide']]);
  });

  it('a show right after a hide keeps its rows', async () => {
    const deps = fakeDeps({ hold: ['hide'] });
    const popup = await shown(deps);
    const hiding = popup.hide();
    await popup.show({ matches: rows.slice(0, 1), input: 'b' });
    deps.release();
    await hiding;
    expect(popup.state.matches).toEqual(rows.slice(0, 1));
  });

  it('stays hidden and empty while the genius builder is on the screen', async () => {
    const deps = fakeDeps({ builder: true });
    const popup = createPopup(deps);
    await popup.show({ matches: rows, input: 'a' });
    expect(popup.state.matches).toEqual([]);
    await popup.confirm();
    expect(deps.journal).toEqual([]);
  });

  it('shows when the builder cannot be asked, as without one', async () => {
    const deps = fakeDeps({ builder: 'fails' });
    const popup = createPopup(deps);
    await popup.show({ matches: rows, input: 'a' });
    expect(popup.state.matches).toEqual(rows);
    expect(deps.journal.filter(([step]) => step !== 'error')).toEqual([['show']]);
  });

  it('a hide while a show waits for the builder keeps the popup hidden', async () => {
    let answer;
    const deps = { ...fakeDeps(), builderShown: () => new Promise((resolve) => (answer = resolve)) };
    const popup = createPopup(deps);
    const showing = popup.show({ matches: rows, input: 'a' });
    await popup.hide();
    answer(false);
    await showing;
    expect(popup.state.matches).toEqual([]);
    expect(deps.journal).toEqual([['hide']]);
  });

  it.each([
    [['next', 'next', 'next', 'next'], 2],
    [['previous'], 0],
    [['next', 'next', 'previous'], 1],
  ])('%j ends on row %i', async (moves, index) => {
    const popup = await shown(fakeDeps());
    for (const move of moves) (move === 'next' ? popup.selectNext : popup.selectPrevious)();
    expect(popup.state.selected).toBe(index);
  });

  it('does nothing without rows', async () => {
    const deps = fakeDeps();
    const popup = createPopup(deps);
    popup.selectNext();
    popup.selectPrevious();
    await popup.confirm();
    expect(popup.state.selected).toBe(0);
    expect(deps.journal).toEqual([]);
  });
});

describe('pick', () => {
  it.each([
    ['succeeds', []],
    ['fails', ['trigger_expansion']],
  ])('confirm expands the highlighted row, then hides and empties when the call %s', async (_, fail) => {
    const deps = fakeDeps({ fail });
    const popup = await shown(deps);
    popup.selectNext();
    await popup.confirm();
    expect(deps.journal.filter(([step]) => step !== 'error')).toEqual([
      ['invoke', 'trigger_expansion', { snippetId: 'v1' }],
      ['hide'],
    ]);
    expect(popup.state).toMatchObject({ matches: [], selected: 0 });
  });

  it('ignores further picks until the popup hides', async () => {
    const deps = fakeDeps({ hold: ['trigger_expansion'] });
    const popup = await shown(deps);
    const first = popup.confirm();
    const second = popup.confirm();
    const click = popup.pick(2);
    deps.release();
    await Promise.all([first, second, click]);
    expect(deps.journal.filter(([step]) => step === 'invoke')).toHaveLength(1);
    await popup.show({ matches: rows, input: 'a' });
    const again = popup.pick(2);
    deps.release();
    await again;
    expect(deps.journal.filter(([step]) => step === 'invoke')).toHaveLength(2);
  });
});

describe('row menu', () => {
  it('Disable calls the kind command, sends the refresh and removes the row', async () => {
    const deps = fakeDeps();
    const popup = await shown(deps);
    popup.selectNext();
    popup.selectNext();
    popup.openMenu(2, 5, 5, 320, 300);
    await popup.disable();
    expect(deps.journal).toEqual([
      ['invoke', 'update_template', { id: 't1', template: { disabled: true } }],
      ['emit', 'refresh-templates', {}],
    ]);
    expect(popup.state.matches.map((row) => row.id)).toEqual(['s1', 'v1']);
    expect(popup.state.selected).toBe(1);
    expect(popup.state.menu).toBeNull();
  });

  it('offers no Disable for a vault row', async () => {
    const deps = fakeDeps();
    const popup = await shown(deps);
    popup.openMenu(1, 5, 5, 320, 300);
    await popup.disable();
    expect(deps.journal).toEqual([]);
  });

  it.each([
    ['disable', 'bulk_toggle_disabled_snippets', 'Failed to disable snippet:'],
    ['remove', 'delete_snippet', 'Failed to delete snippet:'],
  ])('a failed %s keeps the menu and the row', async (action, command, text) => {
    const deps = fakeDeps({ fail: [command] });
    const popup = await shown(deps);
    popup.openMenu(0, 5, 5, 320, 300);
    await popup[action]();
    expect(deps.journal.at(-1)).toEqual(['error', text, `${command} failed`]);
    expect(popup.state.menu).not.toBeNull();
    expect(popup.state.matches).toHaveLength(3);
    expect(popup.state.deleting).toBe(false);
  });

  it('Delete runs once at a time and sends the kind refresh', async () => {
    const deps = fakeDeps({ hold: ['vault_delete_entry'] });
    const popup = await shown(deps);
    popup.openMenu(1, 5, 5, 320, 300);
    const first = popup.remove();
    expect(popup.state.deleting).toBe(true);
    const second = popup.remove();
    deps.release();
    await Promise.all([first, second]);
    expect(deps.journal).toEqual([
      ['invoke', 'vault_delete_entry', { id: 'v1' }],
      ['emit', 'refresh-vault', {}],
    ]);
    expect(popup.state).toMatchObject({ deleting: false, menu: null });
  });

  it('a hide during a Disable leaves the list empty', async () => {
    const deps = fakeDeps({ hold: ['bulk_toggle_disabled_snippets'] });
    const popup = await shown(deps);
    popup.openMenu(0, 5, 5, 320, 300);
    const disabling = popup.disable();
    await popup.hide();
    deps.release();
    await disabling;
    expect(popup.state.matches).toEqual([]);
  });

  it.each([
    [{ id: 'x', abbreviation: 'x' }, { id: 'x', type: 'text' }],
    [{ id: 'y', type: 'power', abbreviation: 'y' }, { id: 'y', type: 'power' }],
  ])('Edit opens the main window with %j', async (match, payload) => {
    const deps = fakeDeps();
    const popup = await shown(deps, [match]);
    popup.openMenu(0, 5, 5, 320, 300);
    await popup.edit();
    expect(deps.journal).toEqual([['openMain'], ['emit', 'edit-snippet-from-popup', payload], ['hide']]);
    expect(popup.state).toMatchObject({ matches: [], menu: null });
  });

  it('a failed Edit stops at its step', async () => {
    const deps = fakeDeps({ fail: ['openMain'] });
    const popup = await shown(deps);
    popup.openMenu(0, 5, 5, 320, 300);
    await popup.edit();
    expect(deps.journal.map(([step]) => step)).toEqual(['openMain', 'error']);
    expect(popup.state.matches).toHaveLength(3);
  });
});
