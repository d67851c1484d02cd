import { describe, expect, it } from 'vitest';
import { createTemplateStore, filteredTemplates } from '../../../src/main/stores/templateStore.js';
import {
  ACTIVITY_NOTE_MS,
  autoLockText,
  createVaultStore,
  filteredVaultEntries,
} from '../../../src/main/stores/vaultStore.js';
import { fakeNative } from './fakeNative.js';

// A reply the test lets go when it wants.
function heldReply() {
  let release;
  const reply = new Promise((resolve) => (release = resolve));
  return { reply, release };
}

describe('templateStore', () => {
  const template = (id, extra = {}) => ({ id, name: id, abbreviation: id, clipboardData: {}, tags: [], ...extra });

  it('deleting the selected template clears the selection; a failure is kept and passed on', async () => {
    const native = fakeNative({ get_all_templates: [template('a'), template('b')], delete_template: null });
    const store = createTemplateStore(native);
    await store.loadTemplates();
    store.setSelectedTemplate('a');
    await store.deleteTemplate('a');
    expect(store.getState()).toMatchObject({ selectedTemplateId: null, isLoading: false, error: null });
    expect(store.getState().templates.map((t) => t.id)).toEqual(['b']);

    native.handlers.delete_template = () => {
      throw 'Template not found: b';
    };
    await expect(store.deleteTemplate('b')).rejects.toBe('Template not found: b');
    expect(store.getState()).toMatchObject({ error: 'Template not found: b', isLoading: false });
    expect(store.getState().templates).toHaveLength(1);
  });

  it('a failed load is kept as the error and not passed on', async () => {
    const store = createTemplateStore(fakeNative({}));
    await store.load();
    expect(store.getState().error).toBe('Command get_all_templates not found');
  });

  it('searches names, abbreviations and tags, case-insensitively', () => {
    const templates = [
      template('Letter', { abbreviation: 'ltr' }),
      template('Memo', { abbreviation: 'mm', tags: ['Work'] }),
      template('Note', { abbreviation: 'LTRX' }),
    ];
    const names = (searchQuery) => filteredTemplates({ templates, searchQuery }).map((t) => t.name);
    expect(names('')).toEqual(['Letter', 'Memo', 'Note']);
    expect(names('ltr')).toEqual(['Letter', 'Note']);
    expect(names('wor')).toEqual(['Memo']);
  });
});

describe('vaultStore, vault half', () => {
  const status = (unlocked) => ({ exists: true, unlocked, entry_count: 0, lock_timeout_secs: unlocked ? 299 : 0 });

  it('an answer that says locked empties the entries and the selection', async () => {
    let unlocked = true;
    const native = fakeNative({ vault_unlock: [{ id: 'e1', name: 'Mail' }], vault_get_status: () => status(unlocked) });
    const store = createVaultStore(native);
    expect(await store.unlockVault('pw')).toHaveLength(1);
    store.setSelectedEntry('e1');
    unlocked = false;
    await store.refreshStatus();
    expect(store.getState()).toMatchObject({ entries: [], selectedEntryId: null, status: status(false) });
  });

  it('notes the activity of an open vault at most once per period, the latest after it, and keeps its status', async () => {
    let clock = 0;
    let noted = 0;
    const timers = [];
    const native = fakeNative({
      vault_unlock: [],
      vault_get_status: () => status(true),
      vault_note_activity: () => {
        noted += 1;
        return { ...status(true), lock_timeout_secs: 300 };
      },
    });
    const store = createVaultStore({ ...native, now: () => clock, setLater: (run, ms) => timers.push([run, ms]) });
    await store.noteActivity();
    expect(noted).toBe(0);
    await store.unlockVault('pw');
    await store.noteActivity();
    expect(noted).toBe(1);
    expect(store.getState().status.lock_timeout_secs).toBe(300);
    clock = 1000;
    await store.noteActivity();
    await store.noteActivity();
    expect(noted).toBe(1);
    expect(timers.map(([, ms]) => ms)).toEqual([ACTIVITY_NOTE_MS - 1000]);
    clock = ACTIVITY_NOTE_MS;
    await timers[0][0]();
    expect(noted).toBe(2);
  });

  it('keeps an edit without its password until its editor takes it; a reset drops it', async () => {
    const store = createVaultStore(fakeNative({ vault_reset: null, vault_get_status: () => status(false) }));
    store.keepEdit('e1', { name: 'Mail', password: 'typed' });
    expect(store.keptEditOf('new')).toBe(null);
    expect(store.keptEditOf('e1')).toEqual({ key: 'e1', form: { name: 'Mail' }, passwordDropped: true });
    store.dropKeptEdit();
    expect(store.keptEditOf('e1')).toBe(null);
    store.keepEdit('new', { name: 'Bank', password: '' });
    expect(store.keptEditOf('new').passwordDropped).toBe(false);
    await store.resetVault();
    expect(store.keptEditOf('new')).toBe(null);
  });

  it('the native side locking the vault closes the page\'s copy at once', async () => {
    const native = fakeNative({ vault_unlock: [{ id: 'e1', name: 'Mail' }], vault_get_status: () => status(true) });
    const store = createVaultStore(native);
    await store.listenVaultLocked();
    await store.unlockVault('pw');
    store.setSelectedEntry('e1');
    const late = store.refreshStatus(); // sent before the lock: its answer is dropped
    native.raise('vault-locked');
    await late;
    expect(store.getState()).toMatchObject({ entries: [], selectedEntryId: null, status: status(false) });
  });

  it('a poll sent before an unlock cannot close the vault it opened', async () => {
    const late = heldReply();
    let calls = 0;
    const native = fakeNative({
      vault_unlock: [{ id: 'e1' }],
      vault_get_status: () => (++calls === 1 ? late.reply : status(true)),
    });
    const store = createVaultStore(native);
    const poll = store.refreshStatus();
    await store.unlockVault('pw');
    late.release(status(false));
    await poll;
    expect(store.getState().status.unlocked).toBe(true);
    expect(store.getState().entries).toEqual([{ id: 'e1' }]);
  });

  it('a wrong password keeps the error and passes it on; a failed lock is only logged', async () => {
    const native = fakeNative({
      vault_unlock: () => {
        throw 'Invalid password';
      },
    });
    const store = createVaultStore(native);
    await expect(store.unlockVault('bad')).rejects.toBe('Invalid password');
    expect(store.getState()).toMatchObject({ error: 'Invalid password', isLoading: false });
    await store.lockVault();
    expect(native.log.lines).toContain('Failed to lock vault: Command vault_lock not found');
  });

  it('searches user names too', () => {
    const entries = [
      { name: 'Mail', abbreviation: 'vm', username: 'Ann', tags: [] },
      { name: 'Bank', abbreviation: 'vb', tags: ['money'] },
    ];
    const names = (searchQuery) => filteredVaultEntries({ entries, searchQuery }).map((e) => e.name);
    expect(names('ann')).toEqual(['Mail']);
    expect(names('MON')).toEqual(['Bank']);
  });

  it.each([
    [299, 'Auto-lock in 4:59'],
    [300, 'Auto-lock in 5:00'],
    [61, 'Auto-lock in 1:01'],
    [9, 'Auto-lock in 0:09'],
    [0, 'Auto-lock in 0:00'],
  ])('%i seconds read "%s"', (seconds, text) => {
    expect(autoLockText(seconds)).toBe(text);
  });
});

describe('vaultStore, unprotected passwords', () => {
  const record = { id: 'p1', name: 'Bank', abbreviation: 'pb', password: 'pässwörd', tags: [] };

  it('keeps no clear password: the length for the list, the text read on request', async () => {
    const native = fakeNative({
      get_all_unprotected_passwords: [record],
      update_unprotected_password: ({ data }) => ({ ...record, ...data }),
    });
    const store = createVaultStore(native);
    await store.loadUnprotectedPasswords();
    const updated = await store.updateUnprotectedPassword('p1', { password: 'new-secret' });
    expect(JSON.stringify(store.getState())).not.toMatch(/pässwörd|new-secret/);
    expect(updated).not.toHaveProperty('password');
    expect(store.getState().unprotectedPasswords[0]).toMatchObject({ id: 'p1', passwordLength: 10 });
    expect(await store.readUnprotectedPassword('p1')).toBe('pässwörd');
    await expect(store.readUnprotectedPassword('gone')).rejects.toBe('Unprotected password not found: gone');
  });

  it('a failed change is passed on without an error text; a failed load is logged', async () => {
    const native = fakeNative({
      create_unprotected_password: () => {
        throw 'Save error: disk full';
      },
    });
    const store = createVaultStore(native);
    await expect(store.createUnprotectedPassword({ name: 'x' })).rejects.toBe('Save error: disk full');
    expect(store.getState()).toMatchObject({ unprotectedLoading: false, error: null });
    await store.loadUnprotectedPasswords();
    expect(native.log.lines).toEqual(['Failed to load unprotected passwords: Command get_all_unprotected_passwords not found']);
  });
});
