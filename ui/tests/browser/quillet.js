// Starts the program with its loopback shell in a temporary home and a headless
// Chromium, and ends both (their whole process groups) afterwards.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { CHROMIUM, CHROMIUM_ARGS } from './chromium.js';

function endGroup(child) {
  // The leader has ended: what it started in its group (a restarted run) ends
  // with the group.
  if (child.exitCode !== null || child.signalCode !== null) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {}
    return Promise.resolve();
  }
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {}
    }, 3000);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      resolve();
    }
  });
}

// `files` maps a data file's name to the text it holds before the start.
export async function startQuillet({ files = {} } = {}) {
  const program = process.env.QUILLET_BIN;
  if (!program) throw new Error('QUILLET_BIN names the program to test');
  const home = mkdtempSync(join(tmpdir(), 'quillet-ui-'));
  const runtime = join(home, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  const dataDir = join(home, 'data', 'quillet');
  mkdirSync(dataDir, { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dataDir, name), text);
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_RUNTIME_DIR: runtime };
  delete env.DISPLAY;
  const child = spawn(program, ['--loopback-ui'], { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  const output = [];
  child.stderr.on('data', (chunk) => output.push(chunk.toString()));
  // Every address announced on the output, a restarted run's too.
  const announced = [];
  let stdout = '';
  child.stdout.on('data', (chunk) => {
    stdout += chunk.toString();
    for (const line of stdout.split('\n')) {
      const address = line.startsWith('QUILLET_UI ') ? line.slice('QUILLET_UI '.length).trim() : null;
      if (address && !announced.includes(address)) announced.push(address);
    }
  });
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address from the program: ${output.join('')}`)), 60_000);
    child.stdout.on('data', () => {
      if (announced.length) {
        clearTimeout(timer);
        resolve(announced[0]);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the program ended (${code}): ${output.join('')}`));
    });
  });
  const url = new URL(address);
  const token = url.searchParams.get('token');
  const origin = url.origin;
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  const app = {
    origin,
    token,
    dataDir,
    browser,
    pageUrl: (page, label) => `${origin}/${page}?label=${label}&token=${token}`,
    state: async () => (await fetch(`${origin}/test/state?token=${token}`)).json(),
    child,
    // The program's environment, for a later launch of it.
    env,
    announced,
    output,
    async stop() {
      await browser.close().catch(() => {});
      await endGroup(child);
      rmSync(home, { recursive: true, force: true });
    },
  };
  return app;
}

// Opens the window's page and, for a page that talks to the native side from
// its start, waits until its bridge is connected; console errors are collected
// in `errors`.
export async function openPage(app, page, label, { connects = false } = {}) {
  const tab = await app.browser.newPage();
  const errors = [];
  const logs = [];
  tab.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
    logs.push(message.text());
  });
  tab.on('pageerror', (error) => errors.push(String(error)));
  await tab.goto(app.pageUrl(page, label));
  if (connects) await waitFor(async () => (await app.state()).connected.includes(label));
  return { tab, errors, logs };
}

export async function waitFor(check, timeoutMs = 10_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Speaks the bridge's protocol from inside a page (its origin and token): one
// invoke, or an emit when `message.t` is "emit". Resolves with the reply.
export function bridgeCall(app, tab, label, message) {
  return tab.evaluate(
    ({ url, message }) =>
      new Promise((resolve, reject) => {
        const socket = new WebSocket(url);
        socket.onerror = () => reject(new Error('bridge socket failed'));
        socket.onopen = () => {
          socket.send(JSON.stringify(message));
          if (message.t === 'emit') setTimeout(() => (socket.close(), resolve(null)), 200);
        };
        socket.onmessage = (event) => {
          const reply = JSON.parse(event.data);
          if (reply.t === 'reply' && reply.id === message.id) {
            socket.close();
            resolve(reply);
          }
        };
      }),
    { url: `${app.origin.replace('http', 'ws')}/bridge?label=${label}&token=${app.token}`, message },
  );
}

export function invokeFrom(app, tab, label, cmd, args = {}) {
  return bridgeCall(app, tab, label, { t: 'invoke', id: 1, cmd, args });
}
