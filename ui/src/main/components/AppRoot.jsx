// The main window's root view: start-up, the window's frame, the events of
// the native side and of the popup, the expansion tone and the update banner.
// Whatever would show something else in place of an editor with unsaved
// edits goes through `navigate`, which asks first (DiscardDialog). A second
// start of the program asks the same before the restart that it brings
// ("second-launch"); without unsaved edits the program restarts at once.
import { LogOut, Settings } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { getCurrentWindow, invoke, listen, relaunch, updater } from '../../bridge.js';
import * as frame from '../lib/frame.js';
import { downloadedCount } from '../lib/syncTexts.js';
import { expansionTone } from '../lib/tone.js';
import { autoCheckForUpdate, installUpdate } from '../lib/updates.js';
import { useStore } from '../lib/useStore.js';
import { passwordStore, templateStore, vaultStore } from '../stores/entryStores.js';
import { authStore, snippetStore, syncStore } from '../stores/index.js';
import { DiscardDialog } from './DiscardDialog.jsx';
import { HeldSignOutDialog } from './HeldSignOutDialog.jsx';
import { pendingEdits } from './editGuard.js';
import { AboutPage, AppTitleBar, LoadingView, Placeholder, UpdateBanner } from './FrameParts.jsx';
import { IconButton } from './IconButton.jsx';
import { GeniusIcon, PowerIcon, VaultIcon } from './kindIcons.jsx';
import { SettingsScreen } from './SettingsScreen.jsx';
import { SignInScreen } from './SignInScreen.jsx';
import { EditorSlot, ListSlot } from './Slots.jsx';

const FIRST_SHOW_DELAY_MS = 500;
const AUTO_UPDATE_DELAY_MS = 3000;

// [tab, label, colour, icon]: a tab with an icon shows only the icon, with
// its label as its name and tooltip.
const TABS = [
  ['snippets', 'Snippets', 'blue'],
  ['genius', 'Genius Snippets', 'yellow', GeniusIcon],
  ['power', 'Power Snippets', 'orange', PowerIcon],
  ['templates', 'Templates', 'teal'],
  ['vault', 'Vault', 'purple', VaultIcon],
];
const TAB_KIND = { snippets: 'snippet', genius: 'genius', power: 'power', templates: 'template' };
const EDITOR_TITLES = {
  snippet: 'Snippet',
  genius: 'Genius Snippet',
  power: 'Power Snippet',
  template: 'Template',
  password: 'Password',
  vault: 'Protected Password',
};

async function restoreWindow() {
  const window = getCurrentWindow();
  await window.unminimize().catch(() => {});
  await window.show().catch(() => {});
  await window.setFocus().catch(() => {});
}

const loadAll = () =>
  Promise.allSettled([
    snippetStore.loadSnippets(),
    snippetStore.loadSettings(),
    vaultStore.refreshStatus(),
    templateStore.load(),
  ]);

function refreshVault() {
  vaultStore.refreshStatus().then(() => {
    if (vaultStore.isUnlocked()) vaultStore.loadEntries();
  });
  passwordStore.load();
}

export function AppRoot() {
  const auth = useStore(authStore);
  const settings = useStore(snippetStore, (s) => s.settings);
  const vaultStatus = useStore(vaultStore, (s) => s.status);
  const [view, setView] = useState(frame.initialView);
  const [authChecked, setAuthChecked] = useState(false);
  const [initialLoading, setInitialLoading] = useState(true);
  const [appInfo, setAppInfo] = useState(null);
  const [signInOpen, setSignInOpen] = useState(false);
  const [update, setUpdate] = useState({ version: null, dismissed: false, downloading: false, percent: 0 });
  const [unreadable, setUnreadable] = useState([]);
  // The change waiting for the answer of the discard dialog: {change, guard, resolve}.
  const [asking, setAsking] = useState(null);
  // The guard whose edits a restart for a second start would drop, while asked.
  const [restartAsk, setRestartAsk] = useState(null);
  const shown = useRef(false);
  const viewRef = useRef(view);
  viewRef.current = view;

  // Shows the view that `change` makes of the current one. When that puts
  // something else in the editor's place while it holds unsaved edits, asks
  // first; answers whether the change was made.
  function navigate(change) {
    const next = typeof change === 'function' ? change(viewRef.current) : change;
    const guard = pendingEdits();
    if (!guard || frame.editorTarget(next) === frame.editorTarget(viewRef.current)) {
      viewRef.current = next;
      setView(next);
      return Promise.resolve(true);
    }
    return new Promise((resolve) => setAsking({ change, guard, resolve }));
  }

  async function answer(choice) {
    const { change, guard, resolve } = asking;
    // A save that fails stays in the editor, which shows why.
    const stays = choice === 'stay' || (choice === 'save' && !(await guard.save()));
    setAsking(null);
    if (stays) {
      resolve(false);
      return;
    }
    setView((v) => {
      const next = typeof change === 'function' ? change(v) : change;
      viewRef.current = next;
      return next;
    });
    resolve(true);
  }
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  const go = (change) => navigateRef.current(change);

  // Start: application information, the account, then the listeners.
  useEffect(() => {
    invoke('get_app_info')
      .then(setAppInfo)
      .catch((e) => console.error('Failed to get app info:', e));
    const stops = [authStore.listenAuthInvalidated(), vaultStore.listenVaultLocked()];
    stops[0].then(() => authStore.checkAuth()).finally(() => setAuthChecked(true));

    const tone = () => expansionTone(snippetStore.getState().settings);
    const on = (name, handler) => stops.push(listen(name, handler));
    on('expand-snippet', tone);
    on('genius-snippet-triggered', tone);
    on('open-snippet-creator', ({ payload }) => {
      restoreWindow();
      go((v) => frame.openSnippetCreator(v, payload?.content));
    });
    on('open-template-creator', () => {
      restoreWindow();
      go((v) => frame.openTemplateCreator(v));
    });
    on('edit-snippet-from-popup', async ({ payload }) => {
      restoreWindow();
      const step = frame.editFromPopup(viewRef.current, payload ?? {});
      if (!(await go(step.view))) return;
      if (step.fetch) {
        const kind = step.fetch === 'get_genius_snippet' ? 'genius' : 'power';
        invoke(step.fetch, { id: payload.id })
          .then((record) => go((v) => frame.select(v, kind, record)))
          .catch((e) => console.error(`Failed to load ${kind} snippet:`, e));
      }
      if (step.refreshVault) vaultStore.refreshStatus();
      if (step.reloadPasswords) passwordStore.load();
    });
    on('refresh-snippets', () => {
      snippetStore.loadSnippets();
      setView((v) => frame.rebuildList(v, 'snippets'));
    });
    on('refresh-genius-snippets', () => setView((v) => frame.rebuildList(v, 'genius')));
    on('refresh-power-snippets', () => setView((v) => frame.rebuildList(v, 'power')));
    on('refresh-templates', () => {
      templateStore.load();
      setView((v) => frame.rebuildList(v, 'templates'));
    });
    on('refresh-vault', refreshVault);
    on('second-launch', () => {
      restoreWindow();
      const guard = pendingEdits();
      if (guard) setRestartAsk(guard);
      else restart();
    });
    return () => stops.forEach((stop) => stop.then((unlisten) => unlisten()));
  }, []);

  function restart() {
    relaunch().catch((e) => console.error('Failed to restart:', e));
  }

  async function answerRestart(choice) {
    const guard = restartAsk;
    // A save that fails stays in the editor, which shows why.
    if (choice === 'stay' || (choice === 'save' && !(await guard.save()))) {
      setRestartAsk(null);
      return;
    }
    setRestartAsk(null);
    restart();
  }

  // The four loads after the account check, and again on every sign-in change.
  useEffect(() => {
    if (!authChecked) return undefined;
    let timer;
    loadAll().then(() => {
      if (initialLoading) timer = setTimeout(() => setInitialLoading(false), FIRST_SHOW_DELAY_MS);
      invoke('get_unreadable_files')
        .then((files) => setUnreadable(Array.isArray(files) ? files : []))
        .catch((e) => console.error('Failed to ask for unreadable files:', e));
    });
    return () => clearTimeout(timer);
  }, [authChecked, auth.isAuthenticated]);

  useEffect(() => {
    if (authChecked && !initialLoading && !shown.current) {
      shown.current = true;
      getCurrentWindow()
        .show()
        .catch((e) => console.error('Failed to show the main window:', e));
    }
  }, [authChecked, initialLoading]);

  // Sync progress while signed in, and the reload after a sync downloaded.
  useEffect(() => {
    if (!auth.isAuthenticated) return undefined;
    const stops = [
      syncStore.subscribeToProgress(),
      listen('sync-progress', ({ payload }) => {
        if (payload?.operation !== 'completed') return;
        const files = downloadedCount(payload.message);
        if (files <= 0) return;
        console.log(`[Sync] Reloading data after ${files} file(s) downloaded`);
        snippetStore.loadSnippets();
        snippetStore.loadSettings();
        templateStore.load();
        vaultStore.refreshStatus();
        setView((v) => frame.rebuildList(v, 'snippets', 'genius', 'templates'));
      }),
    ];
    return () => stops.forEach((stop) => stop.then((unlisten) => unlisten()));
  }, [auth.isAuthenticated]);

  // The automatic update check, 3 seconds after the first load or after the
  // setting is switched on.
  useEffect(() => {
    if (initialLoading || !settings.autoCheckUpdates) return undefined;
    const timer = setTimeout(async () => {
      const version = await autoCheckForUpdate({ updater, invoke, log: console });
      if (version) setUpdate((u) => ({ ...u, version }));
    }, AUTO_UPDATE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [initialLoading, settings.autoCheckUpdates]);

  // Keeps the snippet store's selection with the frame's.
  useEffect(() => {
    snippetStore.setSelectedSnippet(view.selected.snippet);
  }, [view.selected.snippet]);

  async function updateNow() {
    setUpdate((u) => ({ ...u, downloading: true, percent: 0 }));
    try {
      const outcome = await installUpdate({ updater, relaunch }, (percent) =>
        setUpdate((u) => ({ ...u, percent })),
      );
      // Nothing to install after all: the banner goes.
      if (outcome === 'none') setUpdate((u) => ({ ...u, version: null, downloading: false, percent: 0 }));
    } catch (error) {
      console.error('Update download failed:', error);
      setUpdate((u) => ({ ...u, downloading: false }));
    }
  }

  const changeTab = async (tab) => {
    if (!(await navigate((v) => frame.changeTab(v, tab)))) return;
    if (tab === 'vault') {
      passwordStore.load();
      vaultStore.refreshStatus();
    }
  };

  if (signInOpen) return <SignInScreen onClose={() => setSignInOpen(false)} />;
  if (!authChecked || initialLoading) return <LoadingView />;

  const tabs = TABS.filter(([tab]) => tab !== 'power' || frame.showsPowerTab(settings));
  const settingsLike = view.tab === 'settings' || view.tab === 'about';
  const vaultUnlocked = Boolean(vaultStatus?.unlocked);

  return (
    <div class="app">
      <AppTitleBar />
      <UpdateBanner
        update={update}
        onUpdate={updateNow}
        onDismiss={() => setUpdate((u) => ({ ...u, dismissed: true }))}
      />
      <div class="app-body">
        <aside class="left-column">
          <nav class="tab-bar" role="tablist" aria-label="Entries">
            {tabs.map(([tab, label, colour, Icon]) => (
              <button
                type="button"
                role="tab"
                aria-selected={view.tab === tab ? 'true' : 'false'}
                aria-label={Icon ? label : undefined}
                title={Icon ? label : undefined}
                class={`tab tab-${colour}${view.tab === tab ? ' current' : ''}${Icon ? ' icon-tab' : ''}`}
                data-tab={tab}
                onClick={() => changeTab(tab)}
              >
                {Icon ? <Icon /> : label}
              </button>
            ))}
          </nav>
          <div class="left-content">
            {settingsLike ? (
              <SettingsScreen onOpenAbout={() => changeTab('about')} onSignIn={() => setSignInOpen(true)} />
            ) : view.tab === 'vault' && view.vaultView === 'protected' ? (
              <div class="protected-view">
                <button type="button" class="link back-link" onClick={() => navigate((v) => frame.setVaultView(v, 'unprotected'))}>
                  ← Back to Passwords
                </button>
                <ListSlot
                  tab="vault-protected"
                  view={view}
                  setView={setView}
                  navigate={navigate}
                  onNew={() => navigate((v) => frame.startNew(v, 'vault'))}
                />
              </div>
            ) : (
              <ListSlot
                key={`${view.tab}-${view.lists[view.tab] ?? 0}`}
                tab={view.tab}
                view={view}
                setView={setView}
                navigate={navigate}
                unreadable={unreadable}
                onDismissUnreadable={(file) => setUnreadable((files) => files.filter((f) => f.file !== file))}
                onNew={() => navigate((v) => frame.startNew(v, TAB_KIND[view.tab] ?? 'password'))}
              />
            )}
          </div>
          <div class="bottom-bar">
            {auth.isAuthenticated && <IconButton icon={LogOut} label="Logout" onClick={() => authStore.logout()} />}
            <span class="drag-area" />
            <IconButton
              icon={Settings}
              label="Settings"
              class={settingsLike ? 'highlighted' : ''}
              aria-pressed={settingsLike ? 'true' : 'false'}
              onClick={() => changeTab('settings')}
            />
          </div>
        </aside>
        <main class="right-pane">
          <RightPane view={view} setView={setView} appInfo={appInfo} vaultUnlocked={vaultUnlocked} settings={settings} />
        </main>
      </div>
      <HeldSignOutDialog />
      {asking && (
        <DiscardDialog
          noun={asking.guard.noun}
          canSave={asking.guard.canSave}
          onSave={() => answer('save')}
          onDiscard={() => answer('discard')}
          onStay={() => answer('stay')}
        />
      )}
      {restartAsk && !asking && (
        <DiscardDialog
          noun={restartAsk.noun}
          canSave={restartAsk.canSave}
          reason="Quillet was started again: it restarts once these changes are saved or discarded. Stay keeps this Quillet running."
          onSave={() => answerRestart('save')}
          onDiscard={() => answerRestart('discard')}
          onStay={() => answerRestart('stay')}
        />
      )}
    </div>
  );
}

// The kind whose editor the right pane shows, or null.
function openEditor(view, vaultUnlocked) {
  const held = {
    snippet: (id) => snippetStore.getState().snippets.some((s) => s.id === id),
    template: (id) => templateStore.getState().templates.some((t) => t.id === id),
  };
  const open = (kind) => {
    if (view.isNew[kind]) return kind;
    const selected = view.selected[kind];
    if (!selected) return null;
    return !held[kind] || held[kind](selected) ? kind : null;
  };
  switch (view.tab) {
    case 'snippets':
      return open('snippet');
    case 'genius':
      return open('genius');
    case 'power':
      return open('power');
    case 'templates':
      return open('template');
    case 'vault':
      if (view.vaultView === 'unprotected') return open('password');
      return vaultUnlocked ? open('vault') : null;
    default:
      return null;
  }
}

function RightPane({ view, setView, appInfo, vaultUnlocked, settings }) {
  if (view.tab === 'about') return <AboutPage appInfo={appInfo} />;
  const kind = openEditor(view, vaultUnlocked);
  if (!kind) {
    const help = frame.helpCard(view, { typing: appInfo?.typing_active !== false, settings });
    return <Placeholder view={view} vaultUnlocked={vaultUnlocked} help={help} />;
  }
  const title = `${view.isNew[kind] ? 'New ' : ''}${EDITOR_TITLES[kind]}`;
  const content = kind === 'snippet' && view.isNew.snippet ? view.initialSnippetContent : '';
  return (
    <EditorSlot
      kind={kind}
      title={title}
      view={view}
      setView={setView}
      initialContent={content}
      onClose={() => setView((v) => frame.closeEditor(v, kind))}
    />
  );
}
