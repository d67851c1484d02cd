// The cloud account as the page sees it: signed in or not, its e-mail, the
// offline flag, the last account error, the account's device sessions, a
// sign-out held back because changes have not reached the cloud (the
// native side's text, for the page to ask), and what the last sign-in had
// to tell besides.
import { createStore } from '../lib/store.js';
import { errorText } from './snippetStore.js';

export const SESSION_EXPIRED = 'Session expired - please login again';
// The start of the native side's error when a sign-out would lose changes.
export const NOT_SIGNED_OUT = 'Not signed out: ';

const signedOut = { isAuthenticated: false, email: null, offlineMode: false };

export function createAuthStore({ invoke, listen, log = console }) {
  const store = createStore({
    isAuthenticated: false,
    isLoading: true,
    email: null,
    offlineMode: false,
    error: null,
    sessions: [],
    sessionsLoading: false,
    heldSignOut: null,
    notice: null,
  });
  const { getState, setState } = store;

  const actions = {
    async checkAuth() {
      setState({ isLoading: true, error: null });
      try {
        await invoke('auth_init');
        const status = await invoke('auth_check');
        setState({
          isAuthenticated: Boolean(status.authenticated),
          email: status.email ?? null,
          offlineMode: Boolean(status.offlineMode),
          isLoading: false,
        });
        if (status.authenticated && !status.offlineMode) actions.verify().catch(() => {});
      } catch (error) {
        setState({ ...signedOut, isLoading: false, error: errorText(error) });
      }
    },

    async login(email, password) {
      setState({ isLoading: true, error: null });
      try {
        const result = await invoke('auth_login', { email, password, force: false });
        if (result.success) {
          setState({
            isAuthenticated: true,
            email: result.userEmail ?? null,
            offlineMode: false,
            error: null,
            isLoading: false,
            notice: result.notice ?? null,
          });
        } else {
          setState({ isAuthenticated: false, error: result.message, isLoading: false, notice: result.notice ?? null });
        }
        return result;
      } catch (error) {
        const message = errorText(error);
        setState({ isAuthenticated: false, error: message, isLoading: false });
        return { success: false, message, userEmail: null };
      }
    },

    // `force` signs out even though changes have not reached the cloud; the
    // first call without it may be held back, with the text to ask in
    // heldSignOut.
    async logout(force = false) {
      setState({ isLoading: true, heldSignOut: null });
      try {
        await invoke('auth_logout', force ? { force: true } : {});
        setState({ ...signedOut, error: null, isLoading: false });
      } catch (error) {
        const text = errorText(error);
        if (text.startsWith(NOT_SIGNED_OUT)) {
          setState({ isLoading: false, heldSignOut: text.slice(NOT_SIGNED_OUT.length) });
          return;
        }
        setState({ ...signedOut, error: text, isLoading: false });
      }
    },

    keepSignedIn: () => setState({ heldSignOut: null }),
    clearNotice: () => setState({ notice: null }),

    async verify() {
      try {
        const valid = await invoke('auth_verify');
        setState(valid ? { offlineMode: false } : signedOut);
        return valid;
      } catch {
        setState({ offlineMode: true });
        return getState().isAuthenticated;
      }
    },

    async listSessions() {
      setState({ sessionsLoading: true });
      try {
        const sessions = await invoke('auth_list_sessions');
        setState({ sessions, sessionsLoading: false });
        return sessions;
      } catch (error) {
        log.error('Failed to list sessions:', error);
        setState({ sessionsLoading: false });
        return [];
      }
    },

    async clearOtherSessions() {
      setState({ sessionsLoading: true });
      try {
        await invoke('auth_clear_other_sessions');
        await actions.listSessions();
      } catch (error) {
        log.error('Failed to clear sessions:', error);
        setState({ error: errorText(error), sessionsLoading: false });
      }
    },

    clearError: () => setState({ error: null }),

    // Listens for the native side's "auth-invalidated": it has already dropped
    // the session, so the page only signs out.
    async listenAuthInvalidated() {
      return listen('auth-invalidated', () => {
        log.log('[Auth] Session invalidated by backend, logging out');
        setState({ ...signedOut, error: SESSION_EXPIRED });
      });
    },
  };
  return { ...store, ...actions };
}
