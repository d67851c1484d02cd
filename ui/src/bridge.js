// The pages' side of the native bridge: calls of program commands and of the
// shell's built-in commands, and events between windows. Inside the desktop
// shell the messages go through the webview's script message handler; pages
// served by the loopback shell speak the same messages over a WebSocket.
//
// Page → native: {t:"invoke", id, cmd, args} and {t:"emit", name, payload, to?}.
// Native → page: {t:"reply", id, ok, v} and {t:"event", name, payload}; the
// loopback shell, whose windows are virtual, adds {t:"focus"} when the page's
// window takes the focus, which the page then hears as its window's "focus"
// event (a webview's page hears it from its own window).
//
// A message larger than MAX_MESSAGE_BYTES is not sent: its call fails here,
// with the text the native side gives such a message. A failed reply whose id
// is null answers a message the native side could not read far enough to
// find its id; every call still waiting may be that one, so all of them fail
// with its text.

const params = new URLSearchParams(window.location.search);

// The label of the window that shows this page.
export const windowLabel = params.get('label') ?? 'main';

// The most a message may take in UTF-8, the same in every shell.
export const MAX_MESSAGE_BYTES = 64 * 1024 * 1024;

const pending = new Map();
const listeners = new Map();
let nextId = 1;

function receive(message) {
  if (message.t === 'reply') {
    if (message.id === null && !message.ok) {
      failAll(message.v);
      return;
    }
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (message.ok) call.resolve(message.v);
    else call.reject(message.v);
  } else if (message.t === 'focus') {
    window.dispatchEvent(new FocusEvent('focus'));
  } else if (message.t === 'event') {
    for (const handler of [...(listeners.get(message.name) ?? [])]) {
      try {
        handler({ event: message.name, payload: message.payload ?? null });
      } catch (error) {
        console.error(`Event handler for ${message.name} failed:`, error);
      }
    }
  }
}

function failAll(text) {
  for (const call of pending.values()) call.reject(text);
  pending.clear();
}

function webkitTransport(handler) {
  // The native side answers by calling this with a JSON text.
  window.__quilletReceive = (text) => receive(JSON.parse(text));
  return (text) => handler.postMessage(text);
}

function socketTransport() {
  const scheme = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
  const query = new URLSearchParams({ label: windowLabel, token: params.get('token') ?? '' });
  const socket = new WebSocket(`${scheme}//${window.location.host}/bridge?${query}`);
  const queue = [];
  socket.addEventListener('open', () => {
    for (const text of queue.splice(0)) socket.send(text);
  });
  socket.addEventListener('message', (event) => receive(JSON.parse(event.data)));
  socket.addEventListener('close', () => failAll('The bridge is closed'));
  return (text) => {
    if (socket.readyState === WebSocket.OPEN) socket.send(text);
    else if (socket.readyState === WebSocket.CONNECTING) queue.push(text);
    else throw new Error('The bridge is closed');
  };
}

let transport = null;
function connect() {
  if (!transport) {
    const handler = window.webkit?.messageHandlers?.quillet;
    transport = handler ? webkitTransport(handler) : socketTransport();
  }
  return transport;
}
// Fewer UTF-16 units than a third of the limit cannot take more bytes.
function tooLargeText(text) {
  if (text.length * 3 <= MAX_MESSAGE_BYTES) return null;
  const bytes = new TextEncoder().encode(text).length;
  if (bytes <= MAX_MESSAGE_BYTES) return null;
  return `Message too large for the bridge: ${bytes} bytes, at most ${MAX_MESSAGE_BYTES}`;
}

function send(message) {
  const text = JSON.stringify(message);
  const refused = tooLargeText(text);
  if (refused) throw new Error(refused);
  connect()(text);
}

// Calls a command; resolves with its reply, rejects with its error text.
export function invoke(cmd, args = {}) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    try {
      send({ t: 'invoke', id, cmd, args });
    } catch (error) {
      pending.delete(id);
      reject(String(error.message ?? error));
    }
  });
}

// Calls the handler with {event, payload} for every event of that name;
// resolves with a function that stops listening.
export function listen(name, handler) {
  if (!listeners.has(name)) listeners.set(name, new Set());
  listeners.get(name).add(handler);
  connect();
  return Promise.resolve(() => listeners.get(name)?.delete(handler));
}

function sent(message) {
  try {
    send(message);
    return Promise.resolve();
  } catch (error) {
    return Promise.reject(String(error.message ?? error));
  }
}

// Sends the event to every window.
export function emit(name, payload = null) {
  return sent({ t: 'emit', name, payload });
}

// Sends the event to the one window with the label.
export function emitTo(label, name, payload = null) {
  return sent({ t: 'emit', name, payload, to: label });
}

function windowCall(label, op, args = {}) {
  return invoke(`shell:window.${op}`, { label, ...args });
}

// A window by label; operations the window's grant does not cover fail.
export function getWindow(label) {
  return {
    label,
    show: () => windowCall(label, 'show'),
    hide: () => windowCall(label, 'hide'),
    setFocus: () => windowCall(label, 'set_focus'),
    minimize: () => windowCall(label, 'minimize'),
    unminimize: () => windowCall(label, 'unminimize'),
    center: () => windowCall(label, 'center'),
    startDragging: () => windowCall(label, 'start_dragging'),
    setPosition: (x, y) => windowCall(label, 'set_position', { x, y }),
    setSize: (width, height) => windowCall(label, 'set_size', { width, height }),
    isVisible: () => windowCall(label, 'is_visible'),
    isFocused: () => windowCall(label, 'is_focused'),
    isMinimized: () => windowCall(label, 'is_minimized'),
    outerPosition: () => windowCall(label, 'outer_position'),
    outerSize: () => windowCall(label, 'outer_size'),
  };
}

// The window that shows this page.
export function getCurrentWindow() {
  return getWindow(windowLabel);
}

// The native file dialogs: resolve with the chosen path, or null.
export function openFileDialog(options = {}) {
  return invoke('shell:dialog.open', options);
}
export function saveFileDialog(options = {}) {
  return invoke('shell:dialog.save', options);
}

// Opens a web, mail or telephone address with the desktop's handler.
export function openUrl(url) {
  return invoke('shell:shell.open', { url });
}

// Restarts the program.
export function relaunch() {
  return invoke('shell:process.restart');
}

// The updater: check resolves with {version, notes, pub_date} or null when the
// program is up to date. downloadAndInstall downloads, verifies and installs
// the offered version and calls onEvent with its progress reports:
// {event: "Started", data: {contentLength}}, {event: "Progress", data:
// {chunkLength}} and {event: "Finished"}.
export const updater = {
  check: () => invoke('shell:updater.check'),
  async downloadAndInstall(onEvent = () => {}) {
    const stop = await listen('updater-progress', (event) => onEvent(event.payload));
    try {
      return await invoke('shell:updater.download_and_install');
    } finally {
      stop();
    }
  },
};
