import { describe, expect, it } from 'vitest';
import { createBuilder } from '../../src/genius-builder/builder-controller.js';
import { letter } from './genius-letter.js';

function fakeDeps({ fail = [], hold = [] } = {}) {
  const journal = [];
  const held = [];
  const timers = [];
  return {
    journal,
    release: () => held.splice(0).forEach((settle) => settle()),
    fire: () => timers.splice(0).forEach((fn) => fn()),
    invoke: (cmd, args) =>
      new Promise((resolve, reject) => {
        journal.push(args === undefined ? ['invoke', cmd] : ['invoke', cmd, args]);
        const settle = () => (fail.includes(cmd) ? reject(`${cmd} failed`) : resolve(null));
        if (hold.includes(cmd)) held.push(settle);
        else settle();
      }),
    hideSelf: async () => journal.push(['hide']),
    sounds: { click: () => journal.push(['click']), chime: () => journal.push(['chime']) },
    later: (fn, ms) => {
      journal.push(['later', ms]);
      timers.push(fn);
    },
    log: { error: (...args) => journal.push(['error', ...args]) },
  };
}

const trigger = { snippet: { id: 'g1', abbreviation: 'dear' }, parsed: letter, caret_x: 0, caret_y: 0, chars_to_delete: 4 };
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
const expandCall = ['invoke', 'expand_genius_snippet', { snippetId: 'g1', selections: ['Ann', 0], charsToDelete: 4 }];

function filled(deps) {
  const builder = createBuilder(deps);
  builder.trigger(trigger);
  builder.input(0, 'Ann');
  return builder;
}

describe('genius builder', () => {
  it('fills the letter by keyboard and expands 50 ms after the last pick', async () => {
    const deps = fakeDeps();
    const builder = filled(deps);
    builder.key({ key: 'Tab' });
    builder.key({ key: '1' });
    expect(deps.journal).toEqual([['click'], ['later', 50]]);
    deps.fire();
    await settled();
    expect(deps.journal.slice(2)).toEqual([['chime'], expandCall, ['hide'], ['invoke', 'notify_genius_builder_closed']]);
    expect(builder.state.trigger).toBeNull();
  });

  it('a snippet triggered while Escape closes the form keeps its own form', async () => {
    const deps = fakeDeps({ hold: ['notify_genius_builder_closed'] });
    const builder = filled(deps);
    builder.key({ key: 'Escape' });
    await settled();
    const next = { ...trigger, snippet: { id: 'g2', abbreviation: 'next' } };
    builder.trigger(next);
    deps.release();
    await settled();
    expect(builder.state.trigger).toBe(next);
    expect(builder.state.form.selections).toEqual([null, null]);
  });

  it('an Enter during the auto-expand wait expands once', async () => {
    const deps = fakeDeps({ hold: ['expand_genius_snippet'] });
    const builder = filled(deps);
    builder.key({ key: 'Tab' });
    builder.key({ key: '1' });
    builder.key({ key: 'Enter' });
    deps.fire();
    builder.key({ key: 'Enter' });
    deps.release();
    await settled();
    expect(deps.journal.filter((entry) => entry[1] === 'expand_genius_snippet')).toHaveLength(1);
  });

  it('a failed expansion keeps the form open and complete, and a retry works', async () => {
    const deps = fakeDeps({ fail: ['expand_genius_snippet'] });
    const builder = filled(deps);
    builder.pick(1, 0);
    deps.fire();
    await settled();
    expect(deps.journal.at(-1)).toEqual(['error', 'Failed to expand genius snippet:', 'expand_genius_snippet failed']);
    expect(builder.state.trigger).toBe(trigger);
    expect(builder.state.form).toMatchObject({ selections: ['Ann', 0], armed: false });
    builder.key({ key: 'Enter' });
    await settled();
    expect(deps.journal.filter((entry) => entry[1] === 'expand_genius_snippet')).toHaveLength(2);
  });

  it('Escape closes without expanding, also while a prefix is typed', async () => {
    const deps = fakeDeps();
    const builder = createBuilder(deps);
    builder.trigger({ ...trigger, parsed: { segments: [{ type: 'choice', group: { choices: [{ key: 'ab', value: 'x' }, { key: 'ac', value: 'y' }] } }] } });
    builder.key({ key: 'a' });
    expect(builder.state.form.prefix).toBe('a');
    builder.key({ key: 'Escape' });
    await settled();
    expect(deps.journal).toEqual([['hide'], ['invoke', 'notify_genius_builder_closed']]);
    expect(builder.state.trigger).toBeNull();
  });

  it('a new trigger starts afresh and drops a pending auto-expand', async () => {
    const deps = fakeDeps();
    const builder = filled(deps);
    builder.pick(1, 1);
    builder.trigger(trigger);
    expect(builder.state.form).toMatchObject({ selections: [null, null], active: 0, armed: false });
    deps.fire();
    await settled();
    expect(deps.journal.filter((entry) => entry[0] === 'invoke')).toEqual([]);
  });

  it('ignores keys and expansion while no trigger is held', async () => {
    const deps = fakeDeps();
    const builder = createBuilder(deps);
    expect(builder.key({ key: 'Enter' })).toBe(false);
    await builder.expand();
    expect(deps.journal).toEqual([]);
  });

  it('a refused number keeps the old text', () => {
    const deps = fakeDeps();
    const builder = createBuilder(deps);
    builder.trigger({ ...trigger, parsed: { segments: [{ type: 'input', label: 'Age', validation: 'number' }] } });
    expect(builder.input(0, '4')).toBe(true);
    expect(builder.input(0, '4x')).toBe(false);
    expect(builder.state.form.selections).toEqual(['4']);
  });
});
