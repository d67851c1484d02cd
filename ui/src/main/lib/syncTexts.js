// The texts of the sync badge, the settings screen's sync box and progress
// panel, and the number of files a finished sync downloaded.

export function relativeSyncTime(timestamp, now = Date.now()) {
  const minutes = Math.floor((now - new Date(timestamp).getTime()) / 60000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}

function syncingText(progress) {
  switch (progress?.operation) {
    case 'starting':
      return 'Starting sync...';
    case 'comparing':
      return 'Comparing files...';
    case 'uploading':
      return `Uploading ${progress.fileType || 'data'}...`;
    case 'downloading':
      return `Downloading ${progress.fileType || 'data'}...`;
    case 'deleting':
      return 'Cleaning up...';
    default:
      return 'Syncing...';
  }
}

// The badge's status text, first that applies.
export function syncBadgeText({ status, isSyncing, progress }, now = Date.now()) {
  if (isSyncing) return syncingText(progress);
  if (!status.isOnline) return 'Offline';
  if (status.pendingChanges > 0) return `${status.pendingChanges} pending`;
  if (status.lastSync) return `Synced ${relativeSyncTime(status.lastSync, now)}`;
  return 'Not synced';
}

// The badge's dot: "syncing" (blue, pulsing), "attention" (yellow), "ok".
export function syncBadgeTone({ status, isSyncing }) {
  if (isSyncing) return 'syncing';
  if (!status.isOnline || status.pendingChanges > 0) return 'attention';
  return 'ok';
}

export const pendingText = (count) => `${count} pending change${count > 1 ? 's' : ''}`;

const PANEL_TEXTS = {
  starting: 'Starting sync...',
  uploading: 'Uploading',
  downloading: 'Downloading',
  comparing: 'Comparing',
  deleting: 'Deleting',
  completed: 'Sync complete',
  error: 'Sync error',
};

export const progressPanelText = (operation) => PANEL_TEXTS[operation] ?? 'Syncing...';

// The percentage shown while a run goes on; null when none is shown.
export function progressPercent(progress) {
  if (!progress || !(progress.total > 0)) return null;
  if (progress.operation === 'completed' || progress.operation === 'error') return null;
  return Math.round((progress.current / progress.total) * 100);
}

// How many files a "completed" message says were downloaded (0 when it says
// nothing).
export function downloadedCount(message) {
  const found = /(\d+)\s+downloaded/.exec(message ?? '');
  return found ? Number(found[1]) : 0;
}
