// The main window's page with 10, 10,000 and 100,000 snippets, in headless
// Chromium through the program's loopback shell (the bench build's program, or
// QUILLET_BENCH_PROGRAM): from the page's navigation to the first rows of the
// list drawn (as the page itself times it), the page's script heap at rest (after a collection) and again
// once the list was loaded anew ("refresh-snippets"), the search
// per key (from the key to the rows drawn again, median of eight keys), and
// one edit saved (update_snippet on a bridge connection of the page's origin,
// the round trip, median of ten a second apart, beside a command that changes
// nothing).
// Run by hand (or through scripts/bench):
//   node bench/main_window_page.mjs
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
process.env.QUILLET_BIN = process.env.QUILLET_BENCH_PROGRAM || join(root, 'build/bench/quillet');
const { bridgeCall, startQuillet, waitFor } = await import(join(root, 'ui/tests/browser/quillet.js'));

const WORDS = ['address', 'meeting', 'invoice', 'thanks', 'weekly', 'report', 'reply', 'signature',
  'order', 'shipping', 'support', 'refund', 'agenda', 'schedule', 'note', 'greeting'];

// A seeded generator, so that every run sees the same snippets. The product
// is taken in 32-bit integers: as a double it grows past 2^53, loses its low
// bits and falls into a short cycle (100,000 snippets had 283 ids between
// them).
function random(seed) {
  let state = seed;
  return () => {
    state = (Math.imul(state, 1103515245) + 12345) & 0x7fffffff;
    return state / 2147483648;
  };
}

function snippetsFile(count) {
  const next = random(20260101);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const letters = (n) => Array.from({ length: n }, () => String.fromCharCode(97 + Math.floor(next() * 26))).join('');
  const hex = () => Array.from({ length: 32 }, () => Math.floor(next() * 16).toString(16)).join('');
  const snippets = [];
  for (let i = 0; i < count; i++) {
    const h = hex();
    const words = Array.from({ length: 8 + Math.floor(next() * 22) }, () => pick(WORDS));
    snippets.push({
      id: `${h.slice(0, 8)}-${h.slice(8, 12)}-4${h.slice(13, 16)}-8${h.slice(17, 20)}-${h.slice(20)}`,
      name: `${pick(WORDS)} ${pick(WORDS)} ${i + 1}`,
      abbreviation: letters(3 + Math.floor(next() * 5)),
      content: `Dear customer, ${words.join(' ')}.`,
      tags: i % 7 === 0 ? ['work'] : [],
      createdAt: '2026-01-01T00:00:00+00:00',
      updatedAt: '2026-01-01T00:00:00+00:00',
      useCount: 0,
      disabled: false,
      isRichText: false,
    });
  }
  return { text: JSON.stringify({ snippets, settings: defaultSettings() }), first: snippets[0] };
}

function defaultSettings() {
  return {
    triggerDelay: 100, maxSuggestions: 5, autoStart: false, showTrayIcon: true, snippetsPath: '',
    expandOnType: false, playSound: false, showIntelliSense: true, showVaultInIntelliSense: false,
    createSnippetShortcut: 'Alt+Shift+S', createSnippetMiddleClick: false, vaultStayUnlocked: false,
    powerUserEnabled: false, pipeAsBackspace: false, capsLockAsEnter: false, lineCutEnabled: false,
    lineCopyEnabled: false, powerSnippetsEnabled: false, keyboardInverterEnabled: false,
    keyboardInverterTriggerKey: 'F7', keyboardInverterLayout: 'QWERTY', keyboardInverterCustomMap: {},
    ignoredWindows: [], autoCheckUpdates: false,
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};

// Round trips of commands on one bridge connection of the page's origin, in
// milliseconds, `pause` apart (a user's edits are seconds apart).
function roundTrips(app, tab, calls, pause = 0) {
  return tab.evaluate(
    ({ url, calls, pause }) =>
      new Promise((resolve, reject) => {
        const socket = new WebSocket(url);
        const times = [];
        let sentAt = 0;
        const next = () => {
          if (times.length === calls.length) {
            socket.close();
            resolve(times);
            return;
          }
          sentAt = performance.now();
          socket.send(JSON.stringify({ t: 'invoke', id: times.length + 1, ...calls[times.length] }));
        };
        socket.onerror = () => reject(new Error('bridge socket failed'));
        socket.onopen = next;
        socket.onmessage = (event) => {
          const reply = JSON.parse(event.data);
          if (reply.t !== 'reply') return;
          if (!reply.ok) reject(new Error(String(reply.v)));
          times.push(performance.now() - sentAt);
          setTimeout(next, pause);
        };
      }),
    { url: `${app.origin.replace('http', 'ws')}/bridge?label=main&token=${app.token}`, calls, pause },
  );
}

async function measure(count) {
  const { text, first } = snippetsFile(count);
  const app = await startQuillet({ files: { 'snippets.json': text } });
  try {
    const tab = await app.browser.newPage();
    const cdp = await tab.context().newCDPSession(tab);
    // The page notes when its first row is drawn (the frame after the row
    // came): a locator's wait polls half a second apart once it has waited
    // a while, too coarse a ruler for this figure.
    await tab.addInitScript(() => {
      const seen = new MutationObserver(() => {
        if (!document.querySelector('.record-row')) return;
        seen.disconnect();
        requestAnimationFrame(() => (window.firstRowDrawnAt = performance.timeOrigin + performance.now()));
      });
      seen.observe(document, { childList: true, subtree: true });
    });
    const started = Date.now();
    await tab.goto(app.pageUrl('index.html', 'main'));
    const rows = tab.locator('.record-row');
    await rows.first().waitFor({ timeout: 120_000 });
    await waitFor(() => tab.evaluate(() => window.firstRowDrawnAt !== undefined), 30_000);
    const listOpen = Math.round((await tab.evaluate(() => window.firstRowDrawnAt)) - started);
    await waitFor(async () => (await rows.first().locator('.row-line').textContent()) !== '', 30_000);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await cdp.send('HeapProfiler.collectGarbage');
    const heap = await cdp.send('Runtime.getHeapUsage');

    // The search, one key at a time: the key's input event to the rows drawn
    // again (two animation frames after the change).
    const search = tab.getByLabel('Search snippets...');
    await search.focus();
    const keys = [];
    for (const key of 'greeting') {
      keys.push(
        await search.evaluate(
          (field, key) =>
            new Promise((resolve) => {
              const start = performance.now();
              field.value += key;
              field.dispatchEvent(new Event('input', { bubbles: true }));
              requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)));
            }),
          key,
        ),
      );
    }
    await search.fill('');

    // The list loaded anew, as after a change made in the popup: "Loading..."
    // shows while it is on its way.
    await bridgeCall(app, tab, 'popup', { t: 'emit', name: 'refresh-snippets', payload: null });
    const loading = tab.getByText('Loading...');
    await loading.waitFor({ timeout: 10_000 }).catch(() => {});
    await loading.waitFor({ state: 'detached', timeout: 120_000 });
    await rows.first().waitFor({ timeout: 120_000 });
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await cdp.send('HeapProfiler.collectGarbage');
    const heapReloaded = await cdp.send('Runtime.getHeapUsage');

    const edits = [];
    for (let i = 0; i < 10; i++) {
      edits.push({
        cmd: 'update_snippet',
        args: { id: first.id, snippet: { name: first.name, abbreviation: first.abbreviation, content: `edited ${i}`, tags: [] } },
      });
    }
    const edit = await roundTrips(app, tab, edits, 1000);
    const nothing = await roundTrips(app, tab, Array.from({ length: 10 }, () => ({ cmd: 'get_app_info', args: {} })));
    return {
      count,
      listOpen,
      heapMb: heap.usedSize / 1e6,
      heapReloadedMb: heapReloaded.usedSize / 1e6,
      searchMs: median(keys),
      editMs: median(edit),
      nothingMs: median(nothing),
    };
  } finally {
    await app.stop();
  }
}

console.log(`main window page of ${process.env.QUILLET_BIN}`);
console.log(
  'snippets   list open   script heap   after a reload   search per key   one edit saved' +
    '   (a command doing nothing)',
);
for (const count of [10, 10_000, 100_000]) {
  const m = await measure(count);
  console.log(
    `${String(m.count).padStart(8)}   ${`${m.listOpen} ms`.padStart(9)}   ${`${m.heapMb.toFixed(1)} MB`.padStart(11)}` +
      `   ${`${m.heapReloadedMb.toFixed(1)} MB`.padStart(14)}` +
      `   ${`${m.searchMs.toFixed(1)} ms`.padStart(14)}   ${`${m.editMs.toFixed(1)} ms`.padStart(14)}` +
      `   ${`${m.nothingMs.toFixed(1)} ms`.padStart(9)}`,
  );
}
