import { describe, expect, it } from 'vitest';
import { createAuthStore, SESSION_EXPIRED } from '../../../src/main/stores/authStore.js';
import { fakeNative } from './fakeNative.js';

const fail = (text) => () => {
  throw text;
};
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('authStore', () => {
  it.each([
    [
      'signed in and online verifies in the background',
      { auth_check: { authenticated: true, email: 'a@b.c', offlineMode: false }, auth_verify: true },
      { isAuthenticated: true, email: 'a@b.c', offlineMode: false, isLoading: false, error: null },
      ['auth_init', 'auth_check', 'auth_verify'],
    ],
    [
      'offline is not verified',
      { auth_check: { authenticated: true, email: 'a@b.c', offlineMode: true } },
      { isAuthenticated: true, offlineMode: true, isLoading: false },
      ['auth_init', 'auth_check'],
    ],
    [
      'no account',
      { auth_check: { authenticated: false, email: null, offlineMode: false } },
      { isAuthenticated: false, email: null, isLoading: false },
      ['auth_init', 'auth_check'],
    ],
    [
      'a failed check signs out with the error',
      { auth_init: fail('Failed to read auth file: denied') },
      { isAuthenticated: false, email: null, isLoading: false, error: 'Failed to read auth file: denied' },
      ['auth_init'],
    ],
  ])('checkAuth: %s', async (_, handlers, state, names) => {
    const native = fakeNative({ auth_init: null, ...handlers });
    const store = createAuthStore(native);
    await store.checkAuth();
    await settle();
    expect(store.getState()).toMatchObject(state);
    expect(native.names()).toEqual(names);
  });

  it.each([
    [
      'success',
      { success: true, message: 'ok', userEmail: 'Me@x.io' },
      { success: true, message: 'ok', userEmail: 'Me@x.io' },
      { isAuthenticated: true, email: 'Me@x.io', error: null, isLoading: false },
    ],
    [
      'refused',
      { success: false, message: 'Invalid credentials', userEmail: null },
      { success: false, message: 'Invalid credentials', userEmail: null },
      { isAuthenticated: false, error: 'Invalid credentials', isLoading: false },
    ],
    [
      'a call that throws still answers a failed result',
      fail('Network error: connection refused'),
      { success: false, message: 'Network error: connection refused', userEmail: null },
      { isAuthenticated: false, error: 'Network error: connection refused', isLoading: false },
    ],
  ])('login: %s', async (_, reply, result, state) => {
    const native = fakeNative({ auth_login: reply });
    const store = createAuthStore(native);
    expect(await store.login('me@x.io', 'pw')).toEqual(result);
    expect(native.calls[0]).toEqual(['auth_login', { email: 'me@x.io', password: 'pw', force: false }]);
    expect(store.getState()).toMatchObject(state);
  });

  it.each([
    ['valid', true, true, { isAuthenticated: true, offlineMode: false, error: null }],
    ['invalid signs out without an error', false, false, { isAuthenticated: false, email: null, error: null }],
    ['unreachable keeps the account offline', fail('Network unavailable'), true, { isAuthenticated: true, offlineMode: true }],
  ])('verify: %s', async (_, reply, answer, state) => {
    const store = createAuthStore(fakeNative({ auth_verify: reply }));
    store.setState({ isAuthenticated: true, email: 'a@b.c', isLoading: false });
    expect(await store.verify()).toBe(answer);
    expect(store.getState()).toMatchObject(state);
  });

  it('logout ends signed out even when the call fails', async () => {
    const store = createAuthStore(fakeNative({ auth_logout: fail('Network error: down') }));
    store.setState({ isAuthenticated: true, email: 'a@b.c' });
    await store.logout();
    expect(store.getState()).toMatchObject({
      isAuthenticated: false,
      email: null,
      offlineMode: false,
      error: 'Network error: down',
      isLoading: false,
    });
  });

  it('a sign-out that would leave changes behind is held until asked again with force', async () => {
    const held = 'Not signed out: the changes to snippets on this device have not reached the cloud';
    const native = fakeNative({ auth_logout: fail(held) });
    const store = createAuthStore(native);
    store.setState({ isAuthenticated: true, email: 'a@b.c', isLoading: false });
    await store.logout();
    expect(store.getState()).toMatchObject({
      isAuthenticated: true,
      email: 'a@b.c',
      error: null,
      isLoading: false,
      heldSignOut: 'the changes to snippets on this device have not reached the cloud',
    });
    store.keepSignedIn();
    expect(store.getState()).toMatchObject({ isAuthenticated: true, heldSignOut: null });
    native.handlers.auth_logout = null;
    await store.logout(true);
    expect(native.calls).toEqual([
      ['auth_logout', {}],
      ['auth_logout', { force: true }],
    ]);
    expect(store.getState()).toMatchObject({ isAuthenticated: false, heldSignOut: null });
  });

  it('a sign-in keeps what it has to tell besides', async () => {
    const notice = 'What this device held of the previous account and had not synced was kept in /d/x';
    const store = createAuthStore(fakeNative({ auth_login: { success: true, message: 'ok', userEmail: 'b@c.d', notice } }));
    await store.login('b@c.d', 'pw');
    expect(store.getState()).toMatchObject({ isAuthenticated: true, notice });
    store.clearNotice();
    expect(store.getState().notice).toBe(null);
  });

  it('sessions: a failed listing keeps the list; clearing lists again', async () => {
    const one = { id: '1', is_current: true };
    const two = { id: '2', is_current: false };
    const native = fakeNative({ auth_list_sessions: [one, two], auth_clear_other_sessions: null });
    const store = createAuthStore(native);
    expect(await store.listSessions()).toEqual([one, two]);
    native.handlers.auth_list_sessions = fail('Not logged in');
    expect(await store.listSessions()).toEqual([]);
    expect(store.getState()).toMatchObject({ sessions: [one, two], sessionsLoading: false });
    native.handlers.auth_list_sessions = [one];
    await store.clearOtherSessions();
    expect(store.getState()).toMatchObject({ sessions: [one], sessionsLoading: false });
    native.handlers.auth_clear_other_sessions = fail('Server error (500): x');
    await store.clearOtherSessions();
    expect(store.getState()).toMatchObject({ error: 'Server error (500): x', sessionsLoading: false });
  });

  it('"auth-invalidated" signs out with its text and calls nothing', async () => {
    const native = fakeNative();
    const store = createAuthStore(native);
    store.setState({ isAuthenticated: true, email: 'a@b.c' });
    await store.listenAuthInvalidated();
    native.raise('auth-invalidated');
    expect(store.getState()).toMatchObject({ isAuthenticated: false, email: null, error: SESSION_EXPIRED });
    expect(native.calls).toEqual([]);
    expect(native.log.lines).toContain('[Auth] Session invalidated by backend, logging out');
  });
});
