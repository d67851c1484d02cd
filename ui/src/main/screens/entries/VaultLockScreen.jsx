// The locked or missing vault: create it with a master password (at least 4
// characters, typed twice), unlock it, or reset it after typing exactly
// "DELETE". It says when an edit is kept for the vault's opening.
import { Lock, TriangleAlert } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { noAutofill } from '../../components/fieldHooks.js';
import { canSubmitLock, MIN_MASTER_PASSWORD } from '../../lib/passwordForms.js';
import { useStore } from '../../lib/useStore.js';
import { vaultStore } from '../../stores/entryStores.js';
import { TextField } from './parts.jsx';

function ResetForm({ onDone }) {
  const [word, setWord] = useState('');
  const field = useRef(null);
  useEffect(() => field.current?.focus(), []);
  async function reset() {
    try {
      await vaultStore.resetVault();
      onDone();
    } catch {
      // The store's error shows on the lock form.
      onDone();
    }
  }
  return (
    <div class="lock-screen" data-testid="vault-reset">
      <TriangleAlert class="lock-icon" size={32} aria-hidden="true" />
      <h2>Reset Vault</h2>
      <div class="note">This will permanently delete all vault entries. This action cannot be undone.</div>
      <label class="field">
        <span>Type DELETE to confirm:</span>
        <input {...noAutofill} ref={field} placeholder="DELETE" value={word} onInput={(e) => setWord(e.currentTarget.value)} />
      </label>
      <div class="editor-header">
        <button type="button" class="button" onClick={onDone}>
          Cancel
        </button>
        <button type="button" class="button danger" disabled={word !== 'DELETE'} onClick={reset}>
          Reset Vault
        </button>
      </div>
    </div>
  );
}

export function VaultLockScreen() {
  const { status, isLoading, error, keptEdit } = useStore(vaultStore);
  const create = !status.exists;
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [resetting, setResetting] = useState(false);
  const field = useRef(null);
  useEffect(() => field.current?.focus(), [create, resetting]);

  if (resetting) {
    return (
      <ResetForm
        onDone={() => {
          setPassword('');
          setConfirm('');
          setResetting(false);
        }}
      />
    );
  }

  const canSubmit = canSubmitLock({ create, password, confirm, loading: isLoading });
  async function submit() {
    vaultStore.clearError();
    if (create && !canSubmitLock({ create, password, confirm, loading: false })) return;
    try {
      if (create) await vaultStore.createVault(password);
      else await vaultStore.unlockVault(password);
      setPassword('');
      setConfirm('');
    } catch {
      // The store's error shows; the fields keep their text.
    }
  }
  const onKeyDown = (event) => {
    if (event.key === 'Enter' && canSubmit) submit();
  };

  return (
    <div class="lock-screen" data-testid="vault-lock-screen">
      <Lock class="lock-icon" size={32} aria-hidden="true" />
      <h2>{create ? 'Create Password Vault' : 'Unlock Vault'}</h2>
      <div class="hint">
        {create ? 'Set a master password to protect your passwords' : 'Enter your master password to access the vault'}
      </div>
      <TextField
        type="password"
        label={create ? 'Master Password' : 'Password'}
        placeholder="Enter password"
        value={password}
        onInput={setPassword}
        onKeyDown={onKeyDown}
        inputRef={field}
      />
      {create && password !== '' && password.length < MIN_MASTER_PASSWORD && (
        <div class="warning-text">Password must be at least 4 characters</div>
      )}
      {create && (
        <TextField
          type="password"
          label="Confirm Password"
          placeholder="Confirm password"
          value={confirm}
          onInput={setConfirm}
          onKeyDown={onKeyDown}
        />
      )}
      {create && password !== '' && confirm !== '' && password !== confirm && (
        <div class="warning-text">Passwords do not match</div>
      )}
      {/* Always there, so that each error it comes to hold is announced. */}
      <div role="alert" class={error ? 'error-box' : undefined}>
        {error}
      </div>
      {keptEdit && !create && (
        <div class="notice-box" role="status">
          Your unsaved changes to a vault entry are kept: unlock the vault to go on with them.
        </div>
      )}
      <button type="button" class="button primary" disabled={!canSubmit} onClick={submit}>
        {isLoading ? '...' : create ? 'Create Vault' : 'Unlock'}
      </button>
      {!create && (
        <button type="button" class="link" onClick={() => setResetting(true)}>
          Forgot password? Reset vault
        </button>
      )}
      <div class="card hint">
        {create
          ? 'Your vault will be encrypted with AES-256. The master password is never stored - only a secure hash for verification.'
          : 'The vault auto-locks after 5 minutes of inactivity. Your passwords are only decrypted while the vault is unlocked.'}
      </div>
    </div>
  );
}
