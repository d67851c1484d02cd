// The settings view of the main window's left column.
import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge.js';
import { useStore } from '../lib/useStore.js';
import { authStore, snippetStore, syncStore } from '../stores/index.js';
import { AccountSection } from './AccountSection.jsx';
import { CloudSyncSection } from './CloudSyncSection.jsx';
import { useFieldText, useProxyCopy } from './fieldHooks.js';
import { SettingRow, Switch } from './controls.jsx';
import { NetworkProxyDialog } from './NetworkProxyDialog.jsx';
import { PowerUserToolsDialog } from './PowerUserToolsDialog.jsx';
import { ShortcutRecorder } from './ShortcutRecorder.jsx';
import { UpdateCheckPanel } from './UpdateCheckPanel.jsx';

const SWITCHES_BEFORE = [
  ['showIntelliSense', 'Show Flowfill', 'Show suggestion popup while typing abbreviations'],
  ['showVaultInIntelliSense', 'Show Vault in Flowfill', 'Include unlocked password entries in suggestions'],
  ['vaultStayUnlocked', 'Keep Vault Unlocked', 'Disable auto-lock and keep vault unlocked for the session'],
  ['expandOnType', 'Expand on Type', 'Automatically expand snippets as you type, without pressing space'],
];

// A switch of a settings key; it flips only a key that holds true or false.
function SettingSwitch({ settings, name, label, description, disabled }) {
  const value = settings[name];
  return (
    <SettingRow label={label} description={description}>
      <Switch
        label={label}
        checked={value === true}
        disabled={disabled}
        onChange={() => {
          if (typeof value === 'boolean') snippetStore.updateSettings({ [name]: !value });
        }}
      />
    </SettingRow>
  );
}

// The trigger delay: every edit sends the field's number (an empty field 0).
function TriggerDelayField({ stored, disabled }) {
  const [text, setText, field] = useFieldText(stored);
  return (
    <input
      ref={field}
      type="number"
      aria-label="Trigger Delay (ms)"
      class="small-input"
      min="0"
      max="1000"
      step="50"
      value={text}
      disabled={disabled}
      onInput={(event) => {
        const typed = event.currentTarget.value;
        setText(typed);
        const number = typed === '' ? 0 : Number(typed);
        if (Number.isFinite(number)) snippetStore.updateSettings({ triggerDelay: number });
      }}
    />
  );
}

export function SettingsScreen({ onOpenAbout, onSignIn }) {
  const { settings, settingsLoaded } = useStore(snippetStore);
  const isAuthenticated = useStore(authStore, (s) => s.isAuthenticated);
  const proxy = useProxyCopy();
  const [powerOpen, setPowerOpen] = useState(false);
  const off = !settingsLoaded;

  useEffect(() => {
    syncStore.refreshStatus();
  }, []);

  async function openDataFolder() {
    try {
      const path = await invoke('get_storage_directory');
      await invoke('open_data_folder', { path });
    } catch (e) {
      console.error('Failed to open storage directory:', e);
    }
  }

  const row = ([name, label, description]) => (
    <SettingSwitch settings={settings} name={name} label={label} description={description} disabled={off} />
  );

  return (
    <div class="settings-screen">
      <h2>Settings</h2>
      {off && <div class="hint" data-testid="settings-waiting">Loading settings...</div>}
      <section>
        {SWITCHES_BEFORE.map(row)}
        <SettingRow label="Max Suggestions" description="Maximum number of snippets shown in the popup">
          <select
            aria-label="Max Suggestions"
            value={String(settings.maxSuggestions)}
            disabled={off}
            onChange={(event) => snippetStore.updateSettings({ maxSuggestions: Number(event.currentTarget.value) })}
          >
            {[3, 5, 7, 10].map((n) => (
              <option value={String(n)}>{n}</option>
            ))}
          </select>
        </SettingRow>
        <SettingRow label="Create Snippet Shortcut" description="Global shortcut to create a snippet from selected text">
          <ShortcutRecorder
            value={settings.createSnippetShortcut}
            disabled={off}
            onChange={(createSnippetShortcut) => snippetStore.updateSettings({ createSnippetShortcut })}
          />
        </SettingRow>
        {row([
          'createSnippetMiddleClick',
          'Middle Click to Create Snippet',
          'Use middle mouse button to create snippet from selected text',
        ])}
        <SettingRow label="Trigger Delay (ms)" description="Delay before showing suggestions after typing">
          <TriggerDelayField stored={settings.triggerDelay} disabled={off} />
        </SettingRow>
        {row(['playSound', 'Play Sound', 'Play a sound effect when a snippet is expanded'])}
        <div class="info-box">
          <div class="setting-label">How it works</div>
          <div>
            <strong>Expand on Type OFF:</strong> Type abbreviation + space to expand
          </div>
          <div>
            <strong>Expand on Type ON:</strong> Snippet expands instantly when abbreviation matches
          </div>
        </div>
      </section>

      {isAuthenticated && <CloudSyncSection />}

      <section>
        <h3>Advanced</h3>
        <div class="flex gap-2">
          <button type="button" class="button secondary" onClick={() => setPowerOpen(true)}>
            Power User Tools
          </button>
          <button type="button" class="button secondary" onClick={() => proxy.setOpen(true)}>
            Network Proxy {proxy.config.enabled && <span class="dot green" data-testid="proxy-dot" />}
          </button>
        </div>
      </section>

      <section>
        <h3>Storage</h3>
        <button type="button" class="button secondary" onClick={openDataFolder}>
          Open Data Folder
        </button>
      </section>

      <section>
        <h3>Updates</h3>
        {row(['autoCheckUpdates', 'Auto-check for updates', 'Check for updates automatically when the app starts'])}
        <UpdateCheckPanel />
      </section>

      <section>
        <h3>About</h3>
        <button type="button" class="button secondary" onClick={onOpenAbout}>
          About Varnel Quillet
        </button>
      </section>

      <AccountSection onSignIn={onSignIn} />

      {powerOpen && <PowerUserToolsDialog onClose={() => setPowerOpen(false)} />}
      {proxy.open && (
        <NetworkProxyDialog
          config={proxy.config}
          onChange={proxy.setConfig}
          saving={proxy.saving}
          onSave={proxy.save}
          onClose={() => proxy.setOpen(false)}
        />
      )}
    </div>
  );
}
