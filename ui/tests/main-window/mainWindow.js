// The main window's page under test: the program (started by the shared
// launcher) with its cloud pointed at a fake cloud of the test's own, the
// page opened with its bridge traffic recorded and, where a test asks, some
// replies held back or answered by the test.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { bridgeCall, invokeFrom, startQuillet, waitFor } from '../browser/quillet.js';

export { invokeFrom, waitFor };

export const ANN = { id: 'user-ann', email: 'ann@example.com', password: 'ann-password-1' };

// The fake cloud program: send(line) answers its reply line.
export async function startFakeCloud() {
  const program = process.env.QUILLET_FAKE_CLOUD;
  if (!program) throw new Error('QUILLET_FAKE_CLOUD names the fake cloud program');
  const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  let resolveUrl;
  const url = new Promise((resolve) => (resolveUrl = resolve));
  lines.on('line', (line) => {
    if (line.startsWith('FAKE_CLOUD ')) resolveUrl(line.slice('FAKE_CLOUD '.length));
    else waiting.shift()?.(line);
  });
  return {
    url: await url,
    send: (line) =>
      new Promise((resolve) => {
        waiting.push(resolve);
        child.stdin.write(`${line}\n`);
      }),
    stop: () =>
      new Promise((resolve) => {
        child.once('exit', resolve);
        child.stdin.end();
      }),
  };
}

// The program with its cloud at `cloud` (or at an address nobody answers);
// `options.files` are data files it finds at its start (startQuillet).
export async function startProgram(cloud, options = {}) {
  const saved = process.env.QUILLET_TEST_CLOUD_URL;
  process.env.QUILLET_TEST_CLOUD_URL = cloud?.url ?? '';
  try {
    return await startQuillet(options);
  } finally {
    if (saved === undefined) delete process.env.QUILLET_TEST_CLOUD_URL;
    else process.env.QUILLET_TEST_CLOUD_URL = saved;
  }
}

// Opens index.html as the main window. `answer` maps a command to a function
// of its arguments (and the number of earlier calls) answering {ok, v}, in
// place of the program; `hold` names commands whose replies wait for
// release(). Every message the page sends is kept in `sent`.
export async function openMain(app, { answer = {}, hold = [], init } = {}) {
  const tab = await app.browser.newPage();
  const errors = [];
  const logs = [];
  tab.on('console', (message) => {
    // Chromium's own request for /favicon.ico (no page asks for it) carries no
    // token; every failed request of the page is noted below, with its path.
    const favicon = new URL(message.location()?.url || 'about:blank').pathname === '/favicon.ico';
    if (message.type() === 'error' && !favicon) errors.push(message.text());
    logs.push(message.text());
  });
  tab.on('pageerror', (error) => errors.push(String(error)));
  tab.on('response', (response) => {
    if (response.status() >= 400) errors.push(`${response.status()} ${new URL(response.url()).pathname}`);
  });
  if (init) await tab.addInitScript(init);
  const sent = [];
  const held = [];
  const holding = new Set(hold);
  const counts = new Map();
  await tab.routeWebSocket(/\/bridge\?/, (page) => {
    const server = page.connectToServer();
    const names = new Map();
    page.onMessage((text) => {
      const message = JSON.parse(text);
      sent.push(message);
      if (message.t === 'invoke') {
        names.set(message.id, message.cmd);
        const fake = answer[message.cmd];
        if (fake) {
          const count = counts.get(message.cmd) ?? 0;
          counts.set(message.cmd, count + 1);
          const reply = fake(message.args, count);
          if (reply) {
            page.send(JSON.stringify({ t: 'reply', id: message.id, ok: reply.ok ?? true, v: reply.v ?? null }));
            return;
          }
        }
      }
      server.send(text);
    });
    server.onMessage((text) => {
      const message = JSON.parse(text);
      if (message.t === 'reply' && holding.has(names.get(message.id))) held.push(() => page.send(text));
      else page.send(text);
    });
  });
  await tab.goto(app.pageUrl('index.html', 'main'));
  await waitFor(async () => (await app.state()).connected.includes('main'));
  return {
    tab,
    errors,
    logs,
    sent,
    commands: (from = 0) => sent.slice(from).filter((m) => m.t === 'invoke').map((m) => m.cmd),
    release() {
      holding.clear();
      for (const send of held.splice(0)) send();
    },
  };
}

// Waits until the main window is shown and its application view drawn.
export async function untilShown(app, main) {
  await waitFor(async () => (await app.state()).windows.main.visible, 20_000);
  await main.tab.locator('.app-body').waitFor();
}

// Sends an event to every window, as the native side or another page does.
export function emitEvent(app, main, name, payload = null) {
  return bridgeCall(app, main.tab, 'popup', { t: 'emit', name, payload });
}

export async function nativeSettings(app, main) {
  const reply = await invokeFrom(app, main.tab, 'main', 'get_settings');
  if (!reply.ok) throw new Error(reply.v);
  return reply.v;
}

export async function openSettings(main) {
  await main.tab.getByTitle('Settings').click();
  await main.tab.getByRole('heading', { name: 'Settings', exact: true }).waitFor();
}

export const settle = (ms = 300) => new Promise((resolve) => setTimeout(resolve, ms));
