// The proxy settings dialog of the settings and sign-in screens. It edits the
// caller's copy; saving is the caller's.
import { canSaveProxy } from '../lib/updates.js';
import { ActionDialog } from './ActionDialog.jsx';
import { SettingRow, Switch } from './controls.jsx';

const EXAMPLE = 'http://192.168.1.10:8080';

export function NetworkProxyDialog({ config, onChange, saving, onSave, onClose, saveLabel = 'Save' }) {
  return (
    <ActionDialog
      title="Network Proxy"
      action={saving ? 'Saving...' : saveLabel}
      disabled={!canSaveProxy(config, saving)}
      onAction={onSave}
      onCancel={onClose}
    >
      <p class="note">
        Configure a proxy server to route authentication requests through a local machine with
        internet access. Useful for restricted networks.
      </p>
      <SettingRow label="Enable Proxy" description="Route network requests through a proxy server">
        <Switch
          label="Enable Proxy"
          checked={config.enabled}
          onChange={(enabled) => onChange({ ...config, enabled })}
        />
      </SettingRow>
      <label class={`field${config.enabled ? '' : ' dimmed'}`}>
        <span>Proxy URL</span>
        <input
          type="text"
          aria-label="Proxy URL"
          value={config.url}
          placeholder={EXAMPLE}
          disabled={!config.enabled}
          onInput={(event) => onChange({ ...config, url: event.currentTarget.value })}
        />
      </label>
      <p class="hint">Examples: {EXAMPLE}, http://proxy.example.com:3128</p>
    </ActionDialog>
  );
}
