// Signing in to the cloud account, with the remembered e-mail addresses and
// the proxy offer after a network error. Escape leaves it.
import { Minus, X } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { getCurrentWindow, openUrl } from '../../bridge.js';
import {
  emailSuggestions,
  inlineCompletion,
  looksLikeNetworkError,
  readHistory,
  rememberEmail,
  signInErrorText,
} from '../lib/emailHistory.js';
import { useStore } from '../lib/useStore.js';
import { authStore } from '../stores/index.js';
import { Spinner } from './controls.jsx';
import { IconButton } from './IconButton.jsx';
import { noAutofill, useProxyCopy } from './fieldHooks.js';
import { NetworkProxyDialog } from './NetworkProxyDialog.jsx';

// The service's web site; the sign-up page lies under it.
const SITE_URL = import.meta.env.VITE_QUILLET_SITE_URL ?? 'https://quillet.invalid';

function EmailField({ email, setEmail, history, disabled, onTaken }) {
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const field = useRef(null);
  useEffect(() => field.current?.focus(), []);
  const suggestions = emailSuggestions(history, email);
  const rest = inlineCompletion(history, email);

  const take = (entry) => {
    setEmail(entry);
    setOpen(false);
    setHighlight(-1);
    onTaken();
  };

  const onKeyDown = (event) => {
    if (event.key === 'Tab' && suggestions.length > 0 && !event.shiftKey) {
      event.preventDefault();
      take(suggestions[Math.max(highlight, 0)]);
      return;
    }
    if (!open || suggestions.length === 0) return;
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      setHighlight((h) => Math.min(h + 1, suggestions.length - 1));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setHighlight((h) => Math.max(h - 1, -1));
    } else if (event.key === 'Enter' && highlight >= 0) {
      event.preventDefault();
      take(suggestions[highlight]);
    } else if (event.key === 'Escape') {
      // The suggestions close; the screen stays.
      event.preventDefault();
      setOpen(false);
      setHighlight(-1);
    }
  };

  return (
    <div class="email-field">
      <div class="completion" aria-hidden="true">
        <span class="invisible">{email}</span>
        <span class="completion-rest" data-testid="email-completion">
          {rest}
        </span>
      </div>
      <input
        ref={field}
        id="email"
        type="email"
        aria-label="Email"
        name="quillet-account-email"
        {...noAutofill}
        placeholder={history.length === 0 ? 'you@example.com' : ''}
        value={email}
        disabled={disabled}
        onFocus={() => {
          if (history.length > 0) {
            setOpen(true);
            setHighlight(-1);
          }
        }}
        onBlur={() => setTimeout(() => setOpen(false), 150)}
        onInput={(event) => {
          const text = event.currentTarget.value;
          setEmail(text);
          setHighlight(-1);
          setOpen(emailSuggestions(history, text).length > 0);
        }}
        onKeyDown={onKeyDown}
      />
      {open && suggestions.length > 0 && (
        <ul class="suggestions" role="listbox">
          {suggestions.map((entry, index) => (
            <li
              role="option"
              aria-selected={index === highlight ? 'true' : 'false'}
              class={index === highlight ? 'highlighted' : ''}
              onMouseDown={(event) => {
                event.preventDefault();
                take(entry);
              }}
            >
              {entry}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function SignInScreen({ onClose }) {
  const { isLoading, error, offlineMode } = useStore(authStore);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [history, setHistory] = useState(() => readHistory(window.localStorage));
  const proxy = useProxyCopy();
  const passwordField = useRef(null);

  async function signIn() {
    const result = await authStore.login(email, password);
    if (result.success) {
      setHistory(rememberEmail(window.localStorage, email));
      onClose();
    }
  }

  const submit = (event) => {
    event.preventDefault();
    authStore.clearError();
    if (!email || !password) return;
    signIn();
  };

  async function saveProxyAndRetry() {
    if ((await proxy.save()) && email && password) {
      authStore.clearError();
      await signIn();
    }
  }

  // Escape leaves the screen, as "Continue without an account" does, unless
  // a list or dialog on it took the key.
  const onKeyDown = (event) => {
    if (event.key === 'Escape' && !event.defaultPrevented && !isLoading) {
      event.preventDefault();
      onClose();
    }
  };

  const main = getCurrentWindow();
  return (
    <div class="sign-in" onKeyDown={onKeyDown}>
      <div class="title-bar" data-drag-region>
        <img src="/icon.png" alt="" class="title-icon" />
        <span class="title-name">Varnel Quillet</span>
        <span class="drag-area" onMouseDown={() => main.startDragging().catch(() => {})} />
        <IconButton icon={Minus} label="Minimize" onClick={() => main.minimize().catch(() => {})} />
        <IconButton icon={X} label="Close to tray" onClick={() => main.hide().catch(() => {})} />
      </div>
      <div class="sign-in-body">
        <img src="/icon.png" alt="" class="sign-in-icon" />
        <h1>Welcome Back</h1>
        <p class="hint">Sign in to access Varnel Quillet</p>
        <form class="sign-in-form" autocomplete="off" onSubmit={submit}>
          <label for="email">Email</label>
          <EmailField
            email={email}
            setEmail={setEmail}
            history={history}
            disabled={isLoading}
            onTaken={() => passwordField.current?.focus()}
          />
          <label for="password">Password</label>
          <input
            ref={passwordField}
            id="password"
            type="password"
            aria-label="Password"
            {...noAutofill}
            placeholder="Enter your password"
            value={password}
            disabled={isLoading}
            onInput={(event) => setPassword(event.currentTarget.value)}
          />
          {error && (
            <div class="error-box" role="alert">
              <div>{signInErrorText(error)}</div>
              {looksLikeNetworkError(error) && (
                <button
                  type="button"
                  class="link"
                  onClick={() => {
                    proxy.setConfig((p) => ({ ...p, enabled: true }));
                    proxy.setOpen(true);
                  }}
                >
                  Would you like to try using a proxy?
                </button>
              )}
            </div>
          )}
          {offlineMode && (
            <div class="hint">You are currently offline. Please connect to the internet to log in.</div>
          )}
          <button type="submit" class="button primary" disabled={isLoading || !email || !password}>
            {isLoading ? (
              <>
                <Spinner /> Signing in...
              </>
            ) : (
              'Sign In'
            )}
          </button>
        </form>
        <p class="hint">
          Don't have an account?{' '}
          <button type="button" class="link" onClick={() => openUrl(`${SITE_URL}/en/auth/signup`).catch(() => {})}>
            Sign up
          </button>
        </p>
        <button type="button" class="link" onClick={onClose}>
          Continue without an account
        </button>
      </div>
      {proxy.open && (
        <NetworkProxyDialog
          config={proxy.config}
          onChange={proxy.setConfig}
          saving={proxy.saving}
          onSave={saveProxyAndRetry}
          onClose={() => proxy.setOpen(false)}
          saveLabel="Save & Retry Login"
        />
      )}
    </div>
  );
}
