import { describe, expect, it, vi } from 'vitest';
import {
  autoCheckForUpdate,
  canSaveProxy,
  checkErrorText,
  downloadErrorText,
  downloadPercent,
  findUpdate,
  installUpdate,
  progressTracker,
} from '../../../src/main/lib/updates.js';
import { fakeNative } from './fakeNative.js';

const rejecting = (value) => () => Promise.reject(value);

describe('finding an update', () => {
  it.each([
    ['the updater names one', { check: async () => ({ version: '0.4.0' }) }, null, '0.4.0', []],
    ['the updater names none', { check: async () => null }, null, null, []],
    ['the proxy check after a failed updater', { check: rejecting('offline') }, '0.5.0', '0.5.0', ['check_update_with_proxy']],
    ['neither names one', { check: rejecting('offline') }, null, null, ['check_update_with_proxy']],
  ])('%s', async (_, updater, proxyReply, version, calls) => {
    const native = fakeNative({ check_update_with_proxy: proxyReply });
    expect(await findUpdate({ updater, invoke: native.invoke, log: native.log }, 'fallback:')).toBe(version);
    expect(native.names()).toEqual(calls);
  });

  it('the automatic check only logs a failed proxy check', async () => {
    const native = fakeNative({ check_update_with_proxy: () => { throw 'Download request failed: x'; } });
    const version = await autoCheckForUpdate({ updater: { check: rejecting('no') }, invoke: native.invoke, log: native.log });
    expect(version).toBeNull();
    expect(native.log.lines).toEqual([
      'Auto-update check failed, trying with proxy: no',
      'Update check with proxy also failed: Download request failed: x',
    ]);
  });

  it.each([
    ['a text', 'Server error (500): x', 'Server error (500): x'],
    ['an error object', new Error('boom'), 'boom'],
    ['a record', { code: 7 }, '{"code":7}'],
    ['an empty text', '', 'Failed to check for updates (even with proxy)'],
  ])('a failed check shows %s', (_, error, text) => expect(checkErrorText(error)).toBe(text));

  it.each([
    ['an error object', new Error('signature mismatch'), 'signature mismatch'],
    ['a text', 'x', 'Failed to download update'],
  ])('a failed download shows %s', (_, error, text) => expect(downloadErrorText(error)).toBe(text));
});

describe('installing an update', () => {
  // The reports as the shell's updater sends them while it downloads.
  const reports = (...chunks) => [
    { event: 'Started', data: { contentLength: 200 } },
    ...chunks.map((chunkLength) => ({ event: 'Progress', data: { chunkLength } })),
    { event: 'Finished' },
  ];

  it('reports percents from the chunks, restarts, and installs nothing when the second check finds nothing', async () => {
    const relaunch = vi.fn(async () => {});
    const percents = [];
    const updater = {
      check: async () => ({ version: '0.4.0' }),
      downloadAndInstall: async (onEvent) => reports(50, 100, 50).forEach(onEvent),
    };
    expect(await installUpdate({ updater, relaunch }, (p) => percents.push(p))).toBe('installed');
    expect(percents).toEqual([0, 0, 25, 75, 100, 100]);
    expect(relaunch).toHaveBeenCalledOnce();

    updater.check = async () => null;
    expect(await installUpdate({ updater, relaunch }, () => {})).toBe('none');
    expect(relaunch).toHaveBeenCalledOnce();
  });

  it.each([
    ['no length from the server', [{ event: 'Started', data: { contentLength: 0 } }, { event: 'Progress', data: { chunkLength: 9 } }], [0]],
    ['a finish', [{ event: 'Finished' }], [100]],
    ['reports of another form', [{ downloaded: 50, total: 200 }, null], []],
  ])('%s', (_, events, percents) => {
    const seen = [];
    events.forEach(progressTracker((p) => seen.push(p)));
    expect(seen).toEqual(percents);
  });

  it('a failed install is passed on and restarts nothing', async () => {
    const relaunch = vi.fn(async () => {});
    const updater = { check: async () => ({ version: '0.4.0' }), downloadAndInstall: async () => { throw 'Update download failed: x'; } };
    await expect(installUpdate({ updater, relaunch }, () => {})).rejects.toBe('Update download failed: x');
    expect(relaunch).not.toHaveBeenCalled();
  });

  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
  ])('%i of %i bytes is %i%%', (downloaded, total, percent) => expect(downloadPercent(downloaded, total)).toBe(percent));
});

describe('the proxy dialog', () => {
  it.each([
    [{ enabled: true, url: '   ' }, false, false],
    [{ enabled: true, url: 'http://p:8080' }, false, true],
    [{ enabled: false, url: '' }, false, true],
    [{ enabled: false, url: '' }, true, false],
  ])('%j saving=%s may save: %s', (config, saving, may) => expect(canSaveProxy(config, saving)).toBe(may));
});
