import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSyncStore, initialSyncStatus } from '../../../src/main/stores/syncStore.js';
import { fakeNative } from './fakeNative.js';

const online = { ...initialSyncStatus, isOnline: true, syncEnabled: false, pendingChanges: 2 };

describe('syncStore', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const make = (handlers) => {
    const native = fakeNative(handlers);
    return { native, store: createSyncStore({ ...native, timers: globalThis }) };
  };

  it.each([
    [3000, false],
    [6000, true],
  ])('a refresh %i ms after enabling is applied: %s', async (after, applied) => {
    const { store } = make({ sync_set_enabled: null, sync_get_status: online });
    await store.setSyncEnabled(true);
    await vi.advanceTimersByTimeAsync(after);
    await store.refreshStatus();
    expect(store.getState().status).toEqual(applied ? online : { ...initialSyncStatus, syncEnabled: true });
  });

  it('a status that arrives after an enable started is dropped', async () => {
    const { native, store } = make({ sync_set_enabled: null });
    let answer;
    native.handlers.sync_get_status = () => new Promise((resolve) => (answer = resolve));
    const refresh = store.refreshStatus();
    await vi.advanceTimersByTimeAsync(0);
    await store.setSyncEnabled(true);
    answer(online);
    await refresh;
    expect(store.getState().status.syncEnabled).toBe(true);
    expect(native.log.lines).toContain('[Sync] Skipping status update - update started during refresh');
  });

  it('a failed refresh falls back to the initial status', async () => {
    const { store } = make({ sync_get_status: () => { throw 'x'; } });
    store.setState({ status: online, isSyncing: true });
    await store.refreshStatus();
    expect(store.getState()).toMatchObject({ status: initialSyncStatus, isSyncing: false });
  });

  it.each([
    [[], null],
    [['a failed', 'b failed'], 'a failed; b failed'],
  ])('syncNow with errors %j', async (errors, lastError) => {
    const { store } = make({ sync_now: { success: !errors.length, errors }, sync_get_status: online });
    const result = await store.syncNow();
    expect(result.errors).toEqual(errors);
    expect(store.getState()).toMatchObject({ isSyncing: false, lastError });
  });

  it('a failed enable keeps the error and passes it on', async () => {
    const { store } = make({ sync_set_enabled: () => { throw 'Save error: x'; } });
    await expect(store.setSyncEnabled(true)).rejects.toBe('Save error: x');
    expect(store.getState()).toMatchObject({ isUpdating: false, lastError: 'Save error: x' });
  });

  it.each([
    ['completed', false],
    ['error', false],
  ])('a "%s" event ends the run; its progress goes 2 s later with a refresh', async (operation, syncing) => {
    const { native, store } = make({ sync_get_status: online });
    await store.subscribeToProgress();
    native.raise('sync-progress', { operation: 'uploading', fileType: 'Snippets', current: 1, total: 7, message: '' });
    expect(store.getState().isSyncing).toBe(true);
    native.raise('sync-progress', { operation, fileType: '', current: 7, total: 7, message: 'done' });
    expect(store.getState()).toMatchObject({ isSyncing: syncing, progress: { operation } });
    await vi.advanceTimersByTimeAsync(1999);
    expect(store.getState().progress).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(store.getState().progress).toBeNull();
    expect(native.names()).toEqual(['sync_get_status']);
  });
});
