// What the popup and genius builder tests share: the test channel of the
// loopback shell (native events, window states, the simulated desktop), the
// bridge messages a page sent, and the events that reached a window.
import { invokeFrom, openPage, waitFor } from './quillet.js';

const query = (params) => new URLSearchParams(params).toString();

export async function channel(app, path, params = {}) {
  const response = await fetch(`${app.origin}${path}?${query({ token: app.token, ...params })}`);
  const body = await response.text();
  if (!response.ok) throw new Error(`${path} answered ${response.status}: ${body}`);
  return JSON.parse(body);
}

// Sends the event as the native side does.
export function emitNative(app, name, payload) {
  return channel(app, '/test/emit', payload === undefined ? { name } : { name, payload: JSON.stringify(payload) });
}

export const desktop = {
  openEditor: (app) => channel(app, '/test/desktop/open-editor'),
  type: (app, text) => channel(app, '/test/desktop/type', { text }),
  key: (app, name) => channel(app, '/test/desktop/key', { name }),
  text: (app) => channel(app, '/test/desktop/text'),
  clipboard: (app) => channel(app, '/test/desktop/clipboard'),
  setClipboard: (app, text) => channel(app, '/test/desktop/clipboard', { set: text }),
  inputs: (app) => channel(app, '/test/desktop/inputs'),
};

export async function windowState(app, label) {
  return (await app.state()).windows[label];
}

// Types the text into the editor a key at a time, slowly enough that no key
// counts as a repeat of the one before.
export async function typeSlowly(app, text) {
  for (const character of text) {
    await desktop.type(app, character);
    await new Promise((resolve) => setTimeout(resolve, 70));
  }
}

// The key records as short names: "BS" for a Backspace press, "^V" for Ctrl+V.
export function keyPresses(records) {
  const names = [];
  let ctrl = false;
  for (const { vk, up } of records) {
    if (vk === 0x11 || vk === 0xa2 || vk === 0xa3) {
      ctrl = !up;
      continue;
    }
    if (up) continue;
    if (vk === 0x08) names.push('BS');
    else if (ctrl) names.push(`^${String.fromCharCode(vk)}`);
    else names.push(String.fromCharCode(vk));
  }
  return names;
}

// Opens the page at its window's size with a record of what it sends over the
// bridge (`invoked(cmd)`), and a switch that holds the replies the bridge
// receives until released, so a test can act while a call waits.
export async function openRecordedPage(app, page, label, size) {
  const opened = await openPage(app, page, label, { connects: false });
  const { tab } = opened;
  await tab.setViewportSize(size);
  await tab.addInitScript(() => {
    window.__sent = [];
    window.__held = null;
    window.__bridgeOpen = false;
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function record(text) {
      try {
        window.__sent.push(JSON.parse(text));
      } catch {}
      return send.call(this, text);
    };
    const listen = WebSocket.prototype.addEventListener;
    WebSocket.prototype.addEventListener = function gated(type, listener, options) {
      if (type === 'open') listen.call(this, 'open', () => (window.__bridgeOpen = true));
      if (type !== 'message') return listen.call(this, type, listener, options);
      const receive = (event) => {
        const reply = window.__held && JSON.parse(event.data).t === 'reply';
        return reply ? window.__held.push(() => listener(event)) : listener(event);
      };
      return listen.call(this, type, receive, options);
    };
  });
  await tab.reload();
  await waitFor(() => tab.evaluate(() => window.__bridgeOpen));
  const invoked = async (cmd) =>
    (await tab.evaluate(() => window.__sent)).filter((message) => message.t === 'invoke' && (!cmd || message.cmd === cmd));
  const hold = () => tab.evaluate(() => (window.__held = []));
  const release = () =>
    tab.evaluate(() => {
      const held = window.__held ?? [];
      window.__held = null;
      for (const deliver of held) deliver();
    });
  return { ...opened, invoked, hold, release };
}

// Collects the events sent to every window, through a bridge socket of its own
// opened in the tab as the window `label`.
export async function recordEvents(app, tab, label) {
  await tab.evaluate(
    ({ url }) =>
      new Promise((resolve, reject) => {
        window.__events = [];
        const socket = new WebSocket(url);
        socket.onerror = () => reject(new Error('bridge socket failed'));
        socket.onopen = () => resolve();
        socket.onmessage = (event) => {
          const message = JSON.parse(event.data);
          if (message.t === 'event') window.__events.push({ name: message.name, payload: message.payload });
        };
        window.__eventSocket = socket;
      }),
    { url: `${app.origin.replace('http', 'ws')}/bridge?label=${label}&token=${app.token}` },
  );
  return () => tab.evaluate(() => window.__events);
}

// Calls a command from the tab; fails the test with the command's error.
export async function command(app, tab, cmd, args = {}) {
  const reply = await invokeFrom(app, tab, 'main', cmd, args);
  if (!reply.ok) throw new Error(`${cmd} failed: ${reply.v}`);
  return reply.v;
}

// The reply of a command, whether it worked or not: {ok, v}.
export async function tryCommand(app, tab, cmd, args = {}) {
  const { ok, v } = await invokeFrom(app, tab, 'main', cmd, args);
  return { ok, v };
}
