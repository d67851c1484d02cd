// The settings screen's account section: who is signed in, signing out, and
// the account's device sessions.
import { useState } from 'preact/hooks';
import { useStore } from '../lib/useStore.js';
import { authStore } from '../stores/index.js';

function SessionList() {
  const { sessions, sessionsLoading } = useStore(authStore);
  if (sessionsLoading && sessions.length === 0) return <div class="hint">Loading sessions...</div>;
  if (sessions.length === 0) return <div class="hint">No active sessions found</div>;
  return (
    <div class="sessions">
      {sessionsLoading && <div class="hint">Loading sessions...</div>}
      {sessions.map((session) => (
        <div class={`session${session.is_current ? ' current' : ''}`}>
          <div>
            {session.device_name ?? 'Unknown Device'}
            {session.is_current && <span class="hint"> (This device)</span>}
          </div>
          <div class="hint">Last active: {new Date(session.last_verified).toLocaleString()}</div>
        </div>
      ))}
      {sessions.length > 1 && (
        <button
          type="button"
          class="button danger"
          disabled={sessionsLoading}
          onClick={() => authStore.clearOtherSessions()}
        >
          {sessionsLoading ? '...' : 'Log out all other devices'}
        </button>
      )}
    </div>
  );
}

export function AccountSection({ onSignIn }) {
  const { isAuthenticated, email, isLoading, notice } = useStore(authStore);
  const [confirming, setConfirming] = useState(false);
  const [listOpen, setListOpen] = useState(false);

  if (!isAuthenticated) {
    return (
      <section>
        <h3>Account</h3>
        <button type="button" class="button primary" onClick={onSignIn}>
          Sign in to Cloud Sync
        </button>
      </section>
    );
  }
  return (
    <section>
      <h3>Account</h3>
      {notice && (
        <div class="hint" role="status" data-testid="account-notice">
          {notice}{' '}
          <button type="button" class="link" onClick={() => authStore.clearNotice()}>
            Dismiss
          </button>
        </div>
      )}
      <div class="account-box">
        <div class="account-who">
          <div class="hint">Signed in as</div>
          <div data-testid="account-email">{email ?? 'Unknown'}</div>
        </div>
        {confirming ? (
          <div class="logout-confirm" role="group" aria-label="Logout">
            <span>Are you sure?</span>
            <button
              type="button"
              class="button danger"
              disabled={isLoading}
              onClick={() => {
                authStore.logout();
                setConfirming(false);
              }}
            >
              {isLoading ? '...' : 'Yes, Logout'}
            </button>
            <button type="button" class="button secondary" onClick={() => setConfirming(false)}>
              Cancel
            </button>
          </div>
        ) : (
          <button type="button" class="button secondary" onClick={() => setConfirming(true)}>
            Logout
          </button>
        )}
      </div>
      <div class="setting-row">
        <div class="setting-label">Active Sessions</div>
        <button
          type="button"
          class="button secondary"
          onClick={() => {
            if (!listOpen) authStore.listSessions();
            setListOpen(!listOpen);
          }}
        >
          {listOpen ? 'Hide' : 'Manage'}
        </button>
      </div>
      {listOpen && <SessionList />}
    </section>
  );
}
