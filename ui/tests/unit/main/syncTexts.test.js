import { describe, expect, it } from 'vitest';
import { initialSyncStatus } from '../../../src/main/stores/syncStore.js';
import {
  downloadedCount,
  pendingText,
  progressPercent,
  relativeSyncTime,
  syncBadgeText,
  syncBadgeTone,
} from '../../../src/main/lib/syncTexts.js';

const now = Date.parse('2026-03-01T12:00:00Z');
const status = (changes) => ({ ...initialSyncStatus, isOnline: true, syncEnabled: true, ...changes });
const progress = (operation, fileType = '') => ({ operation, fileType, current: 1, total: 4, message: '' });

describe('the sync badge', () => {
  it.each([
    ['starting', { isSyncing: true, progress: progress('starting') }, 'Starting sync...', 'syncing'],
    ['comparing', { isSyncing: true, progress: progress('comparing') }, 'Comparing files...', 'syncing'],
    ['uploading a file', { isSyncing: true, progress: progress('uploading', 'Snippets') }, 'Uploading Snippets...', 'syncing'],
    ['downloading no file', { isSyncing: true, progress: progress('downloading') }, 'Downloading data...', 'syncing'],
    ['deleting', { isSyncing: true, progress: progress('deleting') }, 'Cleaning up...', 'syncing'],
    ['syncing without progress', { isSyncing: true, progress: null }, 'Syncing...', 'syncing'],
    ['offline', { status: status({ isOnline: false, pendingChanges: 3 }) }, 'Offline', 'attention'],
    ['pending', { status: status({ pendingChanges: 3 }) }, '3 pending', 'attention'],
    ['synced', { status: status({ lastSync: '2026-03-01T11:30:00Z' }) }, 'Synced 30m ago', 'ok'],
    ['never synced', {}, 'Not synced', 'ok'],
  ])('%s', (_, changes, text, tone) => {
    const state = { status: status({}), isSyncing: false, progress: null, ...changes };
    expect(syncBadgeText(state, now)).toBe(text);
    expect(syncBadgeTone(state)).toBe(tone);
  });

  it.each([
    [30e3, 'just now'],
    [59 * 60e3, '59m ago'],
    [60 * 60e3, '1h ago'],
    [23.9 * 3600e3, '23h ago'],
    [50 * 3600e3, '2d ago'],
  ])('%i ms ago reads %s', (ago, text) => {
    expect(relativeSyncTime(new Date(now - ago).toISOString(), now)).toBe(text);
  });
});

describe('the sync texts', () => {
  it.each([
    [1, '1 pending change'],
    [2, '2 pending changes'],
  ])('%i pending', (count, text) => expect(pendingText(count)).toBe(text));

  it.each([
    [{ operation: 'uploading', current: 1, total: 3 }, 33],
    [{ operation: 'uploading', current: 1, total: 0 }, null],
    [{ operation: 'completed', current: 3, total: 3 }, null],
  ])('percent of %j', (event, percent) => expect(progressPercent(event)).toBe(percent));

  it.each([
    ['Sync complete: 0 uploaded, 3 downloaded', 3],
    ['Sync complete: 2 uploaded, 0 downloaded', 0],
    ['Sync complete', 0],
    [undefined, 0],
  ])('%j downloaded %i', (message, count) => expect(downloadedCount(message)).toBe(count));
});
