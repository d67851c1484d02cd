// The loopback bridge with messages a page or a script may send: a large
// template saved and read back, and messages the reader refuses, each answered
// on a socket that stays open.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { randomBytes } from 'node:crypto';
import { openPage, startQuillet } from './quillet.js';
import { openBridgeSocket } from './raw-socket.js';

let app;
let page;
beforeAll(async () => {
  app = await startQuillet();
  page = await openPage(app, 'capslock-indicator.html', 'capslock-indicator');
});
afterAll(async () => {
  await page?.tab.close();
  await app?.stop();
});

// Opens a socket of the window "main" from inside the page, sends each
// message in turn (a text, or {bytes: [...]} for a binary frame) and resolves
// with the replies, one per message; a reply is {closed: code} when the
// socket closed before it came, {unanswered: true} when none came in 10 s.
function exchange(messages) {
  return page.tab.evaluate(
    ({ url, messages }) =>
      new Promise((resolve) => {
        const socket = new WebSocket(url);
        const replies = [];
        let timer;
        const next = () => {
          clearTimeout(timer);
          if (replies.length === messages.length) {
            socket.onclose = null;
            socket.close();
            resolve(replies);
            return;
          }
          const message = messages[replies.length];
          socket.send(typeof message === 'string' ? message : new Uint8Array(message.bytes));
          timer = setTimeout(() => {
            replies.push({ unanswered: true });
            next();
          }, 10_000);
        };
        socket.onopen = next;
        socket.onmessage = (event) => {
          replies.push(JSON.parse(event.data));
          next();
        };
        socket.onclose = (event) => {
          clearTimeout(timer);
          while (replies.length < messages.length) replies.push({ closed: event.code });
          resolve(replies);
        };
      }),
    { url: `${app.origin.replace('http', 'ws')}/bridge?label=main&token=${app.token}`, messages },
  );
}

const invoke = (id, cmd, args) => JSON.stringify({ t: 'invoke', id, cmd, args });
const bytesOf = (text) => ({ bytes: [...new TextEncoder().encode(text)] });

describe('the loopback bridge', () => {
  it('saves a 200 KB template sent in one frame and reads it back', async () => {
    // A copied image as a script sends it: one frame, larger than the
    // 128 KiB that libsoup takes by itself.
    const image = randomBytes(150_000).toString('base64');
    const html = `<p><img src="data:image/png;base64,${image}"></p>`;
    expect(html.length).toBeGreaterThan(200_000);
    const socket = await openBridgeSocket(app, 'main');
    try {
      socket.send(
        invoke(1, 'create_template', {
          template: { name: 'Big', abbreviation: 'big', clipboardData: { html, image }, tags: [] },
        }),
      );
      const created = await socket.next();
      expect(created).toMatchObject({ id: 1, ok: true });
      socket.send(invoke(2, 'get_template', { id: created.v.id }));
      const read = await socket.next();
      expect(read.ok).toBe(true);
      expect(read.v.clipboardData).toEqual({ html, image });
    } finally {
      socket.close();
    }
  });

  it('answers a call it cannot read by its id, or as no call in particular', async () => {
    const deep = '['.repeat(200) + ']'.repeat(200);
    const replies = await exchange([
      // JSON.stringify of a text cut inside an emoji.
      invoke(4, 'get_app_info', { text: '😀'.slice(0, 1) }),
      `{"t":"invoke","cmd":"get_app_info","args":{"list":${deep}},"id":5}`,
      '{"t":"invoke","id":1.5,"cmd":"get_app_info","args":{}}',
      '{"t":"invoke","id":-1,"cmd":"get_app_info","args":{}}',
      invoke(6, 'get_app_info', {}),
    ]);
    expect(replies[0]).toMatchObject({ t: 'reply', id: 4, ok: false });
    expect(replies[0].v).toMatch(/^Invalid bridge message: parse error at line 1, column \d+: .*invalid string: surrogate/);
    expect(replies[1]).toEqual({
      t: 'reply',
      id: 5,
      ok: false,
      v: 'Invalid bridge message: parse error: nesting deeper than 128 levels',
    });
    for (const reply of replies.slice(2, 4)) {
      expect(reply).toEqual({
        t: 'reply',
        id: null,
        ok: false,
        v: 'Invalid bridge message: the id is not a whole number of 0 or more',
      });
    }
    expect(replies[4]).toMatchObject({ id: 6, ok: true });
  });

  it('answers a binary frame as a call with a bytes payload, bytes that are not UTF-8 with an error', async () => {
    const notUtf8 = bytesOf(invoke(8, 'get_app_info', {}));
    notUtf8.bytes.splice(-2, 0, 0xff);
    const replies = await exchange([
      bytesOf(invoke(7, 'get_snippet', { id: 's1' })),
      notUtf8,
      invoke(9, 'get_app_info', {}),
    ]);
    expect(replies[0]).toEqual({
      t: 'reply',
      id: 7,
      ok: false,
      v: 'invalid args `id` for command `get_snippet`: command get_snippet expected a value for key id but the IPC call used a bytes payload',
    });
    expect(replies[1]).toEqual({
      t: 'reply',
      id: 8,
      ok: false,
      v: 'Invalid bridge message: stream did not contain valid UTF-8',
    });
    expect(replies[2]).toMatchObject({ id: 9, ok: true });
  });
});
