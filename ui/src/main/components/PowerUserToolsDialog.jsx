// The keyboard tools of the typing engine: every switch sends its change at
// once; "Customize" opens the key-map editor.
import { useState } from 'preact/hooks';
import { isValidFKey } from '../lib/shortcut.js';
import { useStore } from '../lib/useStore.js';
import { snippetStore } from '../stores/index.js';
import { Modal, SettingRow, Switch } from './controls.jsx';
import { useFieldText } from './fieldHooks.js';
import { KeyMapEditor } from './KeyMapEditor.jsx';

const TOOLS = [
  ['pipeAsBackspace', 'Use "\\" as Backspace', 'Press backslash key to delete (faster than reaching for Backspace)'],
  ['capsLockAsEnter', 'Use Caps Lock as Enter', 'Caps Lock = Enter, Shift+Caps Lock = toggle Caps Lock'],
  ['lineCutEnabled', 'Smart Line Cut (Ctrl+X)', 'Ctrl+X cuts entire line when nothing is selected (VS Code style)'],
  ['lineCopyEnabled', 'Smart Line Copy (Ctrl+C)', 'Ctrl+C copies entire line when nothing is selected (VS Code style)'],
  ['powerSnippetsEnabled', 'Power Snippets', 'Create snippets that combine text with Tab and Enter keys'],
];
const LAYOUTS = [
  ['QWERTY', 'QWERTY (US, UK, LATAM, ES)'],
  ['QWERTZ', 'QWERTZ (German)'],
  ['AZERTY', 'AZERTY (French)'],
];

// The trigger key: only F1 to F24 are stored; leaving the field with anything
// else stores F7.
function TriggerKeyField({ stored, disabled, onStore }) {
  const [text, setText, field] = useFieldText(stored);
  return (
    <input
      ref={field}
      type="text"
      aria-label="Trigger Key"
      class="small-input"
      placeholder="F7"
      value={text}
      disabled={disabled}
      onInput={(event) => {
        const typed = event.currentTarget.value.toUpperCase();
        setText(typed);
        if (isValidFKey(typed) && typed !== stored) onStore(typed);
      }}
      onBlur={() => {
        if (!isValidFKey(text)) {
          setText('F7');
          if (stored !== 'F7') onStore('F7');
        }
      }}
    />
  );
}

export function PowerUserToolsDialog({ onClose }) {
  const { settings, settingsLoaded } = useStore(snippetStore);
  const [editing, setEditing] = useState(false);
  const set = (key) => (value) => snippetStore.updateSettings({ [key]: value });
  const master = Boolean(settings.powerUserEnabled);
  const inert = !master || !settingsLoaded;

  return (
    <Modal
      title="Power User Tools"
      onClose={onClose}
      footer={
        <button type="button" class="button secondary" onClick={onClose}>
          Close
        </button>
      }
    >
      <SettingRow label="Enable Power User Tools" description="Master toggle for all power user features">
        <Switch
          label="Enable Power User Tools"
          tone="purple"
          checked={master}
          disabled={!settingsLoaded}
          onChange={set('powerUserEnabled')}
        />
      </SettingRow>
      <div class={`tool-group${master ? '' : ' inert'}`} data-testid="power-tools" inert={!master}>
        {TOOLS.map(([key, label, description]) => (
          <SettingRow label={label} description={description}>
            <Switch label={label} tone="purple" checked={Boolean(settings[key])} disabled={inert} onChange={set(key)} />
          </SettingRow>
        ))}
        <hr />
        <SettingRow
          label="Half-QWERTY Mode"
          description="Mirror keyboard horizontally while holding trigger key (one-handed typing)"
        >
          <Switch
            label="Half-QWERTY Mode"
            tone="purple"
            checked={Boolean(settings.keyboardInverterEnabled)}
            disabled={inert}
            onChange={set('keyboardInverterEnabled')}
          />
        </SettingRow>
        {settings.keyboardInverterEnabled && (
          <>
            <SettingRow label="Trigger Key" description="F1-F24 (e.g., F7, F13, F20)">
              <TriggerKeyField
                stored={settings.keyboardInverterTriggerKey}
                disabled={inert}
                onStore={set('keyboardInverterTriggerKey')}
              />
            </SettingRow>
            <SettingRow label="Keyboard Layout" description="Select your keyboard layout family">
              <div class="flex items-center gap-2">
                <select
                  aria-label="Keyboard Layout"
                  value={settings.keyboardInverterLayout}
                  disabled={inert}
                  onChange={(event) => set('keyboardInverterLayout')(event.currentTarget.value)}
                >
                  {LAYOUTS.map(([value, label]) => (
                    <option value={value}>{label}</option>
                  ))}
                </select>
                <button type="button" class="button secondary" disabled={inert} onClick={() => setEditing(true)}>
                  Customize
                </button>
              </div>
            </SettingRow>
          </>
        )}
      </div>
      <p class="note">
        <strong>Note:</strong> These tools remap physical keys system-wide while the app is running.
        Changes take effect immediately.
      </p>
      {editing && (
        <KeyMapEditor
          stored={settings.keyboardInverterCustomMap ?? {}}
          layout={settings.keyboardInverterLayout}
          onSave={(map) => {
            snippetStore.updateSettings({ keyboardInverterCustomMap: map });
            setEditing(false);
          }}
          onClose={() => setEditing(false)}
        />
      )}
    </Modal>
  );
}
