import { describe, expect, it } from 'vitest';
import {
  WHOLE_KEPT,
  createSnippetStore,
  filteredSnippets,
  initialPageSettings,
  listRecordOf,
} from '../../../src/main/stores/snippetStore.js';
import { fakeNative } from './fakeNative.js';

// A native settings record that the page's copy can fall behind.
function settingsNative(stored) {
  const native = fakeNative({
    get_settings: () => structuredClone(stored.current),
    update_settings: ({ settings }) => {
      stored.current = settings;
      return structuredClone(settings);
    },
  });
  return native;
}

describe('settings writes', () => {
  const loaded = async (stored) => {
    const native = settingsNative(stored);
    const store = createSnippetStore(native);
    await store.loadSettings();
    return { native, store };
  };

  it('are refused until the first load succeeds', async () => {
    const stored = { current: { ...initialPageSettings, ignoredWindows: [{ title: 'T', className: 'C' }] } };
    const native = settingsNative(stored);
    native.handlers.get_settings = () => {
      throw 'unreadable';
    };
    const store = createSnippetStore(native);
    await store.loadSettings();
    await store.updateSettings({ playSound: true });
    expect(native.names()).not.toContain('update_settings');
    expect(stored.current.ignoredWindows).toHaveLength(1);
    expect(native.log.lines).toContain('Failed to load settings: unreadable');
  });

  it.each([
    [
      'a window ignored natively since the load survives',
      (stored) => stored.current.ignoredWindows.push({ title: 'New', className: 'X' }),
      { playSound: true },
      (s) => expect(s.ignoredWindows).toEqual([{ title: 'New', className: 'X' }]),
    ],
    [
      'settings brought by a sync survive',
      (stored) => Object.assign(stored.current, { maxSuggestions: 10, expandOnType: true }),
      { playSound: true },
      (s) => expect(s).toMatchObject({ maxSuggestions: 10, expandOnType: true, playSound: true }),
    ],
    [
      'one key changes, every other stays',
      () => {},
      { maxSuggestions: 7 },
      (s) => expect(s).toEqual({ ...initialPageSettings, ignoredWindows: [], maxSuggestions: 7 }),
    ],
  ])('%s', async (_, changeNatively, change, check) => {
    const stored = { current: { ...initialPageSettings, ignoredWindows: [] } };
    const { store } = await loaded(stored);
    changeNatively(stored);
    await store.updateSettings(change);
    check(stored.current);
    expect(store.getState().settings).toEqual(stored.current);
  });

  it('run one at a time, so two quick edits both land', async () => {
    const stored = { current: { ...initialPageSettings } };
    const { native, store } = await loaded(stored);
    await Promise.all([store.updateSettings({ playSound: true }), store.updateSettings({ expandOnType: true })]);
    expect(stored.current).toMatchObject({ playSound: true, expandOnType: true });
    expect(native.names().slice(1)).toEqual(['get_settings', 'update_settings', 'get_settings', 'update_settings']);
  });

  it('keep the settings and go on after a failed write', async () => {
    const stored = { current: { ...initialPageSettings } };
    const { native, store } = await loaded(stored);
    native.handlers.update_settings = () => {
      throw 'Save error: disk full';
    };
    await store.updateSettings({ playSound: true });
    expect(store.getState().settings.playSound).toBe(false);
    expect(native.log.lines).toContain('Failed to update settings: Save error: disk full');
    native.handlers.update_settings = ({ settings }) => settings;
    await store.updateSettings({ expandOnType: true });
    expect(store.getState().settings.expandOnType).toBe(true);
  });
});

describe('snippet actions', () => {
  const a = { id: 'a', name: 'Alpha', abbreviation: 'al', tags: ['work'] };
  const b = { id: 'b', name: 'Beta', abbreviation: 'be', tags: [] };
  const whole = (s) => ({ ...s, content: `text of ${s.id}`, createdAt: 't', updatedAt: 't', useCount: 0 });
  // The native side of a store of whole snippets: the list without contents,
  // the whole ones by id.
  const listing = (stored) => ({
    get_snippet_list: () => stored.map(listRecordOf),
    get_snippets_by_ids: ({ ids }) => ids.map((id) => stored.find((s) => s.id === id)).filter(Boolean),
  });

  it('fold their replies and errors', async () => {
    const native = fakeNative({
      ...listing([whole(a)]),
      create_snippet: whole(b),
      update_snippet: ({ id }) => ({ ...whole(a), id, name: 'Changed' }),
      delete_snippet: null,
    });
    const store = createSnippetStore(native);
    await store.loadSnippets();
    await store.addSnippet({ name: 'Beta' });
    await store.updateSnippet('a', { name: 'Changed' });
    store.setSelectedSnippet('b');
    await store.deleteSnippet('b');
    expect(store.getState()).toMatchObject({
      snippets: [{ id: 'a', name: 'Changed' }],
      selectedSnippetId: null,
      isLoading: false,
      error: null,
    });
    expect(store.getState().snippets[0]).not.toHaveProperty('content');
    expect([...store.getState().whole.values()]).toEqual([{ ...whole(a), name: 'Changed' }]);
    native.handlers.delete_snippet = () => {
      throw 'Snippet not found: x';
    };
    await store.deleteSnippet('x');
    expect(store.getState().error).toBe('Snippet not found: x');
  });

  it('undo without a record answers false and calls nothing', async () => {
    const native = fakeNative();
    const store = createSnippetStore(native);
    expect(await store.undo()).toBe(false);
    expect(native.calls).toEqual([]);
  });

  it('undo restores, reloads and clears the record', async () => {
    const native = fakeNative({ bulk_restore_snippets: 1, ...listing([whole(a), whole(b)]) });
    const store = createSnippetStore(native);
    store.setUndoState({ snippets: [whole(b)], description: 'Deleted 1 snippet' });
    expect(await store.undo()).toBe(true);
    expect(native.calls[0]).toEqual(['bulk_restore_snippets', { snippets: [whole(b)] }]);
    expect(store.getState()).toMatchObject({ undoState: null, snippets: [a, { id: 'b', name: 'Beta', abbreviation: 'be' }] });
  });

  it('keep a row as the list gives it: the defaults left out, an edit that clears a field clears it', async () => {
    const tagged = { ...whole(a), title: 'Alpha title', disabled: true, isRichText: true };
    const native = fakeNative({
      ...listing([tagged]),
      update_snippet: ({ id }) => ({ ...whole(b), id, tags: [], disabled: false, isRichText: false }),
    });
    const store = createSnippetStore(native);
    await store.loadSnippets();
    expect(store.getState().snippets).toEqual([
      { id: 'a', name: 'Alpha', abbreviation: 'al', title: 'Alpha title', tags: ['work'], disabled: true, isRichText: true },
    ]);
    await store.updateSnippet('a', {});
    expect(store.getState().snippets).toEqual([{ id: 'a', name: 'Beta', abbreviation: 'be', preview: 'text of b' }]);
  });

  it('hold the whole snippets of the rows asked for, a few hundred at most, in one call per turn', async () => {
    const stored = Array.from({ length: WHOLE_KEPT + 50 }, (_, i) => whole({ id: `s${i}`, name: '', tags: [] }));
    const native = fakeNative(listing(stored));
    const store = createSnippetStore(native);
    await store.loadSnippets();
    expect(store.getState().whole.size).toBe(0);
    store.setSelectedSnippet('s0');
    store.loadWhole(['s0', 's1']);
    store.loadWhole(['s1', 's2']);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(native.calls.filter(([name]) => name === 'get_snippets_by_ids')).toEqual([
      ['get_snippets_by_ids', { ids: ['s0', 's1', 's2'] }],
    ]);
    expect(store.getState().whole.get('s2')).toEqual(stored[2]);
    store.loadWhole(stored.map((s) => s.id));
    await new Promise((resolve) => setTimeout(resolve, 0));
    const held = store.getState().whole;
    expect(held.size).toBe(WHOLE_KEPT);
    expect(held.has('s0')).toBe(true); // the open one stays
    expect(held.has(stored[stored.length - 1].id)).toBe(true);
  });

  it('ask for the whole snippets they hold again after a reload, keeping them meanwhile', async () => {
    const stored = [whole(a), whole(b)];
    const native = fakeNative(listing(stored));
    const store = createSnippetStore(native);
    await store.loadSnippets();
    store.loadWhole(['a', 'b']);
    await new Promise((resolve) => setTimeout(resolve, 0));
    stored[0] = { ...stored[0], content: 'changed by a sync' };
    stored.splice(1, 1);
    await store.loadSnippets();
    expect([...store.getState().whole.values()]).toEqual([stored[0]]);
    expect(await store.wholeSnippets(['a', 'gone'])).toEqual([stored[0]]);
  });

  it('a refresh asks for the list again only once the store changed since it was asked for', async () => {
    const stored = [whole(a)];
    const version = { current: 'run-1' };
    const native = fakeNative({ ...listing(stored), get_snippet_list_version: () => version.current });
    const store = createSnippetStore(native);
    const lists = () => native.names().filter((name) => name === 'get_snippet_list').length;
    await store.refreshSnippets();
    expect(lists()).toBe(1);
    await store.refreshSnippets();
    expect(lists()).toBe(1);
    stored.push(whole(b));
    version.current = 'run-2';
    await store.refreshSnippets();
    expect(lists()).toBe(2);
    expect(store.getState().snippets.map((s) => s.id)).toEqual(['a', 'b']);
    await store.loadSnippets();
    expect(lists()).toBe(3);
    // Without a version every refresh loads.
    native.handlers.get_snippet_list_version = () => {
      throw 'unreadable';
    };
    await store.refreshSnippets();
    await store.refreshSnippets();
    expect(lists()).toBe(5);
  });

  it('an import passes its error on after storing it', async () => {
    const native = fakeNative({
      import_snippets_csv: () => {
        throw 'Failed to read file: gone';
      },
    });
    const store = createSnippetStore(native);
    await expect(store.importSnippetsCsv('/x.csv')).rejects.toBe('Failed to read file: gone');
    expect(store.getState()).toMatchObject({ error: 'Failed to read file: gone', isLoading: false });
  });

  it.each([
    ['', ['a', 'b']],
    ['ALP', ['a']],
    ['be', ['b']],
    ['WORK', ['a']],
    ['zzz', []],
  ])('filteredSnippets with %j', (searchQuery, ids) => {
    expect(filteredSnippets({ snippets: [a, b], searchQuery }).map((s) => s.id)).toEqual(ids);
  });
});
