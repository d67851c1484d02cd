// The settings screen's cloud sync controls, shown while an account is signed
// in.
import { ArrowDown, ArrowLeftRight, ArrowUp, RefreshCw, Trash2 } from 'lucide-preact';
import { useEffect } from 'preact/hooks';
import { useStore } from '../lib/useStore.js';
import { pendingText, progressPanelText, progressPercent } from '../lib/syncTexts.js';
import { syncStore } from '../stores/index.js';
import { SettingRow, Spinner, Switch } from './controls.jsx';

const INTERVALS = [
  [60, '1 minute'],
  [300, '5 minutes'],
  [900, '15 minutes'],
  [1800, '30 minutes'],
];
const ignore = () => {};

const PROGRESS_ICONS = { uploading: ArrowUp, downloading: ArrowDown, deleting: Trash2, comparing: ArrowLeftRight };

export function SyncProgressPanel() {
  const { isSyncing, progress } = useStore(syncStore);
  useEffect(() => {
    const stop = syncStore.subscribeToProgress();
    return () => stop.then((unlisten) => unlisten());
  }, []);
  if (!isSyncing && !progress) return null;
  const operation = progress?.operation;
  const percent = progressPercent(progress);
  const Icon = PROGRESS_ICONS[operation];
  const tone = operation === 'completed' ? 'green' : operation === 'error' ? 'red' : 'blue';
  return (
    <div class={`sync-progress ${tone}`} data-testid="sync-progress">
      <div class="flex items-center gap-2">
        {Icon ? <Icon size={14} aria-hidden="true" /> : <Spinner />}
        <span>{progressPanelText(operation)}</span>
        {percent !== null && <span>{percent}%</span>}
      </div>
      {progress?.message && <div class="one-line">{progress.message}</div>}
      <div class="bar">
        <div class="bar-fill" style={{ width: `${percent ?? 0}%` }} />
      </div>
    </div>
  );
}

export function CloudSyncSection() {
  const { status, isSyncing, lastError } = useStore(syncStore);
  return (
    <section>
      <h3>Cloud Sync</h3>
      <SettingRow label="Enable Cloud Sync" description="Sync snippets and data across devices">
        <Switch
          label="Enable Cloud Sync"
          checked={status.syncEnabled}
          onChange={(enabled) => syncStore.setSyncEnabled(enabled).catch(ignore)}
        />
      </SettingRow>
      {status.syncEnabled && (
        <>
          <SettingRow label="Sync Interval" description="How often to sync with the cloud">
            <select
              aria-label="Sync Interval"
              value={String(status.syncIntervalSecs)}
              onChange={(event) => syncStore.setSyncInterval(Number(event.currentTarget.value)).catch(ignore)}
            >
              {INTERVALS.map(([seconds, label]) => (
                <option value={String(seconds)}>{label}</option>
              ))}
            </select>
          </SettingRow>
          <div class="sync-box">
            <div class="flex items-center gap-2">
              <span class={`dot ${isSyncing ? 'blue pulse' : status.isOnline ? 'green' : 'yellow'}`} />
              <span>{isSyncing ? 'Syncing...' : status.isOnline ? 'Connected' : 'Offline'}</span>
              <button
                type="button"
                class="button secondary"
                disabled={isSyncing}
                onClick={() => syncStore.syncNow().catch(ignore)}
              >
                {isSyncing ? <Spinner /> : <RefreshCw size={14} aria-hidden="true" />} Sync Now
              </button>
            </div>
            <SyncProgressPanel />
            {status.lastSync && !isSyncing && (
              <div class="hint">Last synced: {new Date(status.lastSync).toLocaleString()}</div>
            )}
            {status.pendingChanges > 0 && !isSyncing && (
              <div class="hint">{pendingText(status.pendingChanges)}</div>
            )}
            {lastError && <div class="error-text">{lastError}</div>}
            {(status.notices ?? []).map((notice) => (
              <div key={notice} class="hint" role="status" data-testid="sync-notice">
                {notice}
              </div>
            ))}
          </div>
        </>
      )}
    </section>
  );
}
