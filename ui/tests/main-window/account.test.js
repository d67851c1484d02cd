import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import {
  ANN,
  emitEvent,
  invokeFrom,
  openMain,
  openSettings,
  settle,
  startFakeCloud,
  startProgram,
  untilShown,
  waitFor,
} from './mainWindow.js';

let cloud;
let app;
let main;
beforeAll(async () => {
  cloud = await startFakeCloud();
  expect(await cloud.send(`user ${ANN.id} ${ANN.email} ${ANN.password}`)).toBe('ok');
  app = await startProgram(cloud);
  main = await openMain(app, {
    init: () => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem(
          'quillet-email-history',
          JSON.stringify(['e1@example.com', 'e2@example.com', 'e3@example.com', 'e4@example.com', 'e5@example.com']),
        );
      }
    },
  });
  await untilShown(app, main);
});
afterEach(async () => {
  await cloud.send('clear');
});
afterAll(async () => {
  await main?.tab.close();
  await app?.stop();
  await cloud?.stop();
});

const tab = () => main.tab;
const history = () => tab().evaluate(() => JSON.parse(localStorage.getItem('quillet-email-history')));

async function openSignIn() {
  await openSettings(main);
  await tab().getByRole('button', { name: 'Sign in to Cloud Sync' }).click();
  await tab().getByRole('heading', { name: 'Welcome Back' }).waitFor();
}

async function signIn(email, password) {
  await tab().getByLabel('Email').fill(email);
  await tab().getByLabel('Password').fill(password);
  await tab().getByRole('button', { name: 'Sign In', exact: true }).click();
}

async function signOut() {
  await tab().getByTitle('Logout').click();
  await waitFor(async () => (await tab().getByTitle('Logout').count()) === 0, 20_000);
}

describe('signing in', () => {
  it('a network error offers the proxy; an empty password keeps Sign In disabled', async () => {
    await openSignIn();
    // Longer than the program's request limit: the sign-in times out.
    await cloud.send('delay auth-login 25000');
    await tab().getByLabel('Email').fill(ANN.email);
    expect(await tab().getByRole('button', { name: 'Sign In', exact: true }).isDisabled()).toBe(true);
    await tab().getByLabel('Password').fill(ANN.password);
    await tab().getByRole('button', { name: 'Sign In', exact: true }).click();
    await tab().getByRole('alert').waitFor({ timeout: 40_000 });
    await tab().getByRole('button', { name: 'Would you like to try using a proxy?' }).click();
    await tab().getByRole('button', { name: 'Save & Retry Login' }).waitFor();
    expect(await tab().getByRole('switch', { name: 'Enable Proxy' }).getAttribute('aria-checked')).toBe('true');
    expect(await tab().getByRole('button', { name: 'Save & Retry Login' }).isDisabled()).toBe(true);
    await tab().getByRole('button', { name: 'Cancel' }).click();
  });

  it('a refusal shows the service message without the proxy offer', async () => {
    await cloud.send('clear');
    await signIn(ANN.email, 'wrong-password');
    await tab().getByRole('alert').waitFor({ timeout: 20_000 });
    expect(await tab().getByRole('button', { name: 'Would you like to try using a proxy?' }).count()).toBe(0);
  });

  it('a sign-in whose answer is cut short says so in plain words', async () => {
    await cloud.send('drop auth-login');
    await signIn(ANN.email, ANN.password);
    const alert = tab().getByRole('alert');
    await alert.waitFor({ timeout: 20_000 });
    expect(await alert.textContent()).toContain(
      "The sign-in was cut short: the service's answer did not arrive whole. Check your connection and try again.",
    );
    expect(await alert.textContent()).not.toContain('parse');
    await cloud.send('clear');
  });

  it('keeps the five newest of six addresses and signs in', async () => {
    await signIn(ANN.email, ANN.password);
    await tab().locator('.app-body').waitFor({ timeout: 30_000 });
    expect(await history()).toEqual([ANN.email, 'e1@example.com', 'e2@example.com', 'e3@example.com', 'e4@example.com']);
    await tab().getByText(`(${ANN.email})`).waitFor();
    await tab().getByTitle('Logout').waitFor();
  });

  it('shows "Log out all other devices" with two sessions, and ends the others', async () => {
    await openSettings(main);
    await tab().getByText('Signed in as').waitFor();
    await tab().getByRole('button', { name: 'Manage' }).click();
    await tab().getByText('(This device)').waitFor();
    expect(await tab().getByRole('button', { name: 'Log out all other devices' }).count()).toBe(0);
    await tab().getByRole('button', { name: 'Hide' }).click();
    expect(await cloud.send(`session ${ANN.id} other-device-fingerprint Laptop`)).toBe('ok');
    await tab().getByRole('button', { name: 'Manage' }).click();
    await tab().getByText('Laptop').waitFor();
    await tab().getByRole('button', { name: 'Log out all other devices' }).click();
    await waitFor(async () => (await tab().getByText('Laptop').count()) === 0);
    expect(await cloud.send('sessions')).toBe('1');
  });

  it('a download cut short shows its error in the sync box and keeps the entries', async () => {
    const created = await invokeFrom(app, tab(), 'main', 'create_snippet', {
      snippet: { name: 'Mine', abbreviation: 'mine', content: 'kept', tags: [] },
    });
    expect(created.ok).toBe(true);
    await openSettings(main);
    const syncNow = tab().getByRole('button', { name: 'Sync Now' });
    await syncNow.click();
    await waitFor(async () => (await cloud.send(`read ${ANN.id} snippets.json`)) !== 'none', 20_000);
    await waitFor(async () => !(await syncNow.isDisabled()), 20_000);

    // Another device adds a snippet: a new copy and a later stamp in the cloud.
    const fromCloud = (path) => cloud.send(`read ${ANN.id} ${path}`).then((b64) => JSON.parse(Buffer.from(b64, 'base64')));
    const toCloud = (path, value) =>
      cloud.send(`file ${ANN.id} ${path} ${Buffer.from(JSON.stringify(value, null, 2)).toString('base64')}`);
    const snippets = await fromCloud('snippets.json');
    snippets.snippets.push({ ...snippets.snippets[0], id: 'from-other-device', abbreviation: 'other' });
    expect(await toCloud('snippets.json', snippets)).toBe('ok');
    const metadata = await fromCloud('sync_metadata.json');
    metadata.snippetsUpdatedAt = '2999-01-01T00:00:00+00:00';
    expect(await toCloud('sync_metadata.json', metadata)).toBe('ok');

    expect(await cloud.send('once cut sync-storage:download:snippets.json 40')).toBe('ok');
    await syncNow.click();
    await tab().getByText('Snippets: Failed to parse cloud snippets:', { exact: false }).waitFor({ timeout: 20_000 });
    const kept = await invokeFrom(app, tab(), 'main', 'get_all_snippets');
    expect(kept.v.map((s) => s.id)).toEqual([created.v.id]);

    await waitFor(async () => !(await syncNow.isDisabled()), 20_000);
    await syncNow.click();
    await waitFor(async () => {
      const all = await invokeFrom(app, tab(), 'main', 'get_all_snippets');
      return all.v.length === 2;
    }, 20_000);
    expect(await tab().getByText('Failed to parse cloud snippets', { exact: false }).count()).toBe(0);
  });

  it('a sync that downloaded 3 files reloads the lists; one that downloaded none does not', async () => {
    await settle(2500);
    let from = main.sent.length;
    await emitEvent(app, main, 'sync-progress', {
      operation: 'completed', fileType: '', current: 7, total: 7, message: 'Sync complete: 0 uploaded, 3 downloaded',
    });
    await waitFor(() => ['get_snippet_list', 'get_all_templates', 'vault_get_status'].every((c) => main.commands(from).includes(c)));
    expect(main.logs).toContain('[Sync] Reloading data after 3 file(s) downloaded');
    await settle(2500);
    from = main.sent.length;
    await emitEvent(app, main, 'sync-progress', {
      operation: 'completed', fileType: '', current: 7, total: 7, message: 'Sync complete: 2 uploaded, 0 downloaded',
    });
    await settle(1000);
    expect(main.commands(from)).not.toContain('get_snippet_list');
    expect(main.commands(from)).not.toContain('get_all_templates');
  });

  it('a sign-out while changes cannot reach the cloud asks first, and Cancel keeps the account', async () => {
    const created = await invokeFrom(app, tab(), 'main', 'create_snippet', {
      snippet: { name: 'Offline', abbreviation: 'offl', content: 'made offline', tags: [] },
    });
    expect(created.ok).toBe(true);
    expect(await cloud.send('fault sync-storage:check 502 down')).toBe('ok');
    const dialog = tab().getByRole('dialog', { name: 'Sign out?' });
    await tab().getByTitle('Logout').click();
    await dialog.waitFor({ timeout: 30_000 });
    expect(await tab().getByTestId('held-sign-out').textContent()).toContain(
      'The changes to snippets on this device have not reached the cloud.',
    );
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await waitFor(async () => (await dialog.count()) === 0);
    expect(await tab().getByTitle('Logout').count()).toBe(1);

    await tab().getByTitle('Logout').click();
    await dialog.getByRole('button', { name: 'Sign Out Anyway' }).click({ timeout: 30_000 });
    await waitFor(async () => (await tab().getByTitle('Logout').count()) === 0, 20_000);
    const kept = await invokeFrom(app, tab(), 'main', 'get_all_snippets');
    expect(kept.v.map((s) => s.id)).toContain(created.v.id);

    await cloud.send('clear');
    await openSignIn();
    await signIn(ANN.email, ANN.password);
    await tab().getByTitle('Logout').waitFor({ timeout: 30_000 });
  });

  it('"auth-invalidated" signs out and the sign-in screen shows its text', async () => {
    await emitEvent(app, main, 'auth-invalidated');
    await waitFor(async () => (await tab().getByTitle('Logout').count()) === 0);
    expect(await tab().locator('.title-email').count()).toBe(0);
    await openSignIn();
    await tab().getByText('Session expired - please login again').waitFor();
  });

  it('completes a remembered address with Tab into the password field', async () => {
    const email = tab().getByLabel('Email');
    await email.fill('');
    await email.pressSequentially('ann');
    expect(await tab().getByTestId('email-completion').textContent()).toBe('@example.com');
    await email.press('Tab');
    expect(await email.inputValue()).toBe(ANN.email);
    expect(await tab().evaluate(() => document.activeElement?.id)).toBe('password');
    await tab().getByRole('button', { name: 'Continue without an account' }).click();
  });
});
