// The pieces of the main window's frame: title bar, sync badge, update
// banner, loading view, about page and the right pane's placeholder.
import { Download, Package, Pencil, RefreshCw, X } from 'lucide-preact';
import { useEffect } from 'preact/hooks';
import { getCurrentWindow } from '../../bridge.js';
import { placeholderLine } from '../lib/frame.js';
import { syncBadgeText, syncBadgeTone } from '../lib/syncTexts.js';
import { useStore } from '../lib/useStore.js';
import { authStore, syncStore } from '../stores/index.js';
import { Spinner } from './controls.jsx';
import { IconButton } from './IconButton.jsx';

const BADGE_REFRESH_MS = 10_000;
const main = () => getCurrentWindow();

export function SyncBadge() {
  const sync = useStore(syncStore);
  useEffect(() => {
    syncStore.refreshStatus();
    const timer = setInterval(() => syncStore.refreshStatus(), BADGE_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  if (!sync.status.syncEnabled) return null;
  const text = syncBadgeText(sync);
  return (
    <button
      type="button"
      class="sync-badge"
      title={text}
      aria-label={text}
      data-testid="sync-badge"
      onClick={() => {
        if (!sync.isSyncing) syncStore.syncNow().catch(() => {});
      }}
    >
      <span class={`dot ${{ syncing: 'blue pulse', attention: 'yellow', ok: 'green' }[syncBadgeTone(sync)]}`} />
      {sync.isSyncing ? (
        <>
          <Spinner /> <span>{text}</span>
        </>
      ) : (
        <RefreshCw size={14} aria-hidden="true" />
      )}
    </button>
  );
}

export function TitleBar({ children }) {
  return (
    <div class="title-bar">
      <img src="/icon.png" alt="" class="title-icon" />
      <span class="title-name">Varnel Quillet</span>
      {children}
      <span class="drag-area" onMouseDown={() => main().startDragging().catch(() => {})} />
      <IconButton icon={X} label="Close to tray" onClick={() => main().hide().catch(() => {})} />
    </div>
  );
}

export function AppTitleBar() {
  const { isAuthenticated, email } = useStore(authStore);
  return (
    <TitleBar>
      {isAuthenticated && email && <span class="title-email">({email})</span>}
      {isAuthenticated && <SyncBadge />}
    </TitleBar>
  );
}

export function LoadingView() {
  return (
    <div class="app loading-view">
      <TitleBar />
      <div class="loading-body">
        <img src="/icon.png" alt="" class="loading-icon pulse" />
        <h1>Varnel Quillet</h1>
        <Spinner />
        <div>Loading...</div>
      </div>
    </div>
  );
}

export function UpdateBanner({ update, onUpdate, onDismiss }) {
  if (!update.version || update.dismissed) return null;
  return (
    <div class="update-banner" role="status">
      <Download size={16} aria-hidden="true" />
      <span>Update available: v{update.version}</span>
      <span class="drag-area" />
      {update.downloading ? (
        <span>
          <Spinner /> Downloading... {update.percent}%
        </span>
      ) : (
        <>
          <button type="button" class="button primary" onClick={onUpdate}>
            Update Now
          </button>
          <IconButton icon={X} label="Dismiss" onClick={onDismiss} />
        </>
      )}
    </div>
  );
}

export function AboutPage({ appInfo }) {
  return (
    <div class="about">
      <h2>About Varnel Quillet</h2>
      <div class="card">
        <Package class="about-icon" size={32} aria-hidden="true" />
        <div class="setting-label">Varnel Quillet</div>
        <div>Version {appInfo?.version ?? '...'}</div>
        <div class="hint">{appInfo?.architecture ?? '...'}</div>
      </div>
    </div>
  );
}

// help: [heading, text] of the help card.
export function Placeholder({ view, vaultUnlocked, help: [heading, text] }) {
  return (
    <div class="placeholder">
      <Pencil class="placeholder-icon" size={40} aria-hidden="true" />
      <div class="placeholder-line">{placeholderLine(view, vaultUnlocked)}</div>
      <div class="card help-card">
        <div class="setting-label">{heading}</div>
        <div class="hint">{text}</div>
      </div>
    </div>
  );
}
