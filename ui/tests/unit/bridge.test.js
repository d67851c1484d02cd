// The page's end of the bridge in a webview (a script message handler that
// the test plays): a message above the limit fails its call without reaching
// the native side, and a failed reply without an id fails the calls waiting.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

const posted = [];
let bridge;

beforeAll(async () => {
  vi.stubGlobal('window', {
    location: { search: '?label=main', protocol: 'quillet:', host: 'app' },
    webkit: { messageHandlers: { quillet: { postMessage: (text) => posted.push(text) } } },
    dispatchEvent: () => {},
  });
  bridge = await import('../../src/bridge.js');
});
afterAll(() => vi.unstubAllGlobals());

const answer = (reply) => window.__quilletReceive(JSON.stringify({ t: 'reply', ...reply }));
const lastId = () => JSON.parse(posted.at(-1)).id;

// The text of a call of `echo` whose message takes exactly `bytes` bytes.
function callOfSize(bytes, filler) {
  const bare = JSON.stringify({ t: 'invoke', id: 0, cmd: 'echo', args: { text: '' } }).length;
  // The ids given out in these tests have one digit, as 0 has.
  return filler.repeat(bytes - bare);
}

describe('the bridge in a webview', () => {
  it('fails a call above the limit with its size, sends nothing and stays usable', async () => {
    const before = posted.length;
    // Three bytes a character: 64 MiB and a little more.
    const large = '€'.repeat(bridge.MAX_MESSAGE_BYTES / 3 + 2);
    const refused = bridge.invoke('echo', { text: large });
    await expect(refused).rejects.toMatch(/^Message too large for the bridge: \d+ bytes, at most 67108864$/);
    await expect(bridge.emit('refresh-snippets', { text: large })).rejects.toMatch(/^Message too large/);
    expect(posted.length).toBe(before);

    const reply = bridge.invoke('echo', { text: 'small' });
    answer({ id: lastId(), ok: true, v: 'small' });
    await expect(reply).resolves.toBe('small');
  });

  it('sends a call of exactly the limit', async () => {
    const before = posted.length;
    const call = bridge.invoke('echo', { text: callOfSize(bridge.MAX_MESSAGE_BYTES, 'x') });
    expect(posted.length).toBe(before + 1);
    expect(new TextEncoder().encode(posted.at(-1)).length).toBe(bridge.MAX_MESSAGE_BYTES);
    answer({ id: lastId(), ok: true, v: null });
    await expect(call).resolves.toBeNull();
  });

  it('fails every waiting call on a failed reply without an id, and goes on', async () => {
    const first = bridge.invoke('echo', { text: 'a' });
    const second = bridge.invoke('echo', { text: 'b' });
    answer({ id: null, ok: false, v: 'Invalid bridge message: the id is not a whole number of 0 or more' });
    await expect(first).rejects.toBe('Invalid bridge message: the id is not a whole number of 0 or more');
    await expect(second).rejects.toBe('Invalid bridge message: the id is not a whole number of 0 or more');

    const third = bridge.invoke('echo', { text: 'c' });
    answer({ id: lastId(), ok: true, v: 'c' });
    await expect(third).resolves.toBe('c');
  });
});
