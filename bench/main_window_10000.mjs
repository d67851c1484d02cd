// The main window with 10,000 snippets: the release program's page in
// Chromium through its loopback shell (`quillet --loopback-ui`), at 1000 x 700.
// Each step is timed in the page, from the user's action to the second frame
// after the page shows its outcome (the frame drawn with it):
//   list open    a click on the Snippets tab from the Templates tab, to the rows
//   search key   one more letter in the search field, to the narrowed rows
//   open         a click on a row, to its editor holding the record
//   save         a click on Save after a change, to the saved record in the list
// Min, median and max in ms over the runs (on a shared 15-core machine under
// load: list open median 37 ms, search key 30 ms, open 30 ms, save 64 ms).
// Run by hand (or through scripts/bench), after a release build and `npm ci`
// in ui/:
//   node bench/main_window_10000.mjs [path of the program]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
process.env.QUILLET_BIN = process.argv[2] ?? process.env.QUILLET_BENCH_PROGRAM ?? join(here, '../build/release/quillet');
const { invokeFrom, startQuillet } = await import('../ui/tests/browser/quillet.js');

const COUNT = 10_000;
const RUNS = 10;
const WORDS = ['text 12', 'abbr77', 'snippet 9'];

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};
const line = (name, ms) =>
  console.log(
    `${name.padEnd(11)} ${String(ms.length).padStart(3)} runs: min ${Math.min(...ms).toFixed(1)} ms, median ${median(ms).toFixed(1)} ms, max ${Math.max(...ms).toFixed(1)} ms`,
  );

// In the page: runs `act`, then waits until `done()` holds and two frames
// have passed; the time since the action, in ms.
const timed = (tab, act, done) =>
  tab.evaluate(
    async ({ act, done }) => {
      const check = new Function(`return (${done})();`);
      const start = performance.now();
      new Function(act)();
      while (!check()) await new Promise((resolve) => setTimeout(resolve, 0));
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return performance.now() - start;
    },
    { act, done },
  );

const folder = mkdtempSync(join(tmpdir(), 'quillet-bench-'));
const app = await startQuillet();
try {
  const tab = await app.browser.newPage();
  await tab.setViewportSize({ width: 1000, height: 700 });
  await tab.goto(app.pageUrl('index.html', 'main'));
  await tab.locator('.app-body').waitFor({ timeout: 60_000 });
  const file = join(folder, 'many.csv');
  writeFileSync(
    file,
    Array.from({ length: COUNT }, (_, i) => `abbr${i},The text that snippet ${i} expands to, a line or so long.`).join('\n'),
  );
  const imported = await invokeFrom(app, tab, 'main', 'import_snippets_csv', { filePath: file });
  if (!imported.ok || imported.v.count !== COUNT) throw new Error(`import: ${JSON.stringify(imported)}`);
  await tab.reload();
  await tab.locator('.record-row').first().waitFor({ timeout: 60_000 });

  const listOpen = [];
  for (let run = 0; run < RUNS; run += 1) {
    await tab.getByRole('tab', { name: 'Templates', exact: true }).click();
    await tab.getByText('Search templates...').or(tab.getByPlaceholder('Search templates...')).waitFor();
    listOpen.push(
      await timed(
        tab,
        "document.querySelector('[data-tab=snippets]').click();",
        "() => document.querySelectorAll('.record-row').length > 5",
      ),
    );
  }

  const searchKey = [];
  for (const word of WORDS) {
    for (let length = 1; length <= word.length; length += 1) {
      const text = word.slice(0, length);
      searchKey.push(
        await timed(
          tab,
          `const field = document.querySelector('.list-search'); field.value = ${JSON.stringify(text)};
           field.dispatchEvent(new Event('input', { bubbles: true })); window.__searched = ${JSON.stringify(text)};`,
          `() => { const rows = [...document.querySelectorAll('.record-row')];
                   return document.querySelector('.list-search').value === window.__searched &&
                     (rows.length > 0 || document.querySelector('.list-empty') !== null); }`,
        ),
      );
    }
    await tab.getByLabel('Search snippets...').fill('');
    await tab.locator('.record-row').first().waitFor();
  }

  const open = [];
  for (let run = 0; run < RUNS; run += 1) {
    const index = run + 1;
    open.push(
      await timed(
        tab,
        `document.querySelectorAll('.record-row')[${index}].click(); window.__opened = document.querySelectorAll('.record-row')[${index}].querySelector('.abbr-badge').textContent;`,
        "() => document.querySelector('[data-testid=snippet-editor] input')?.value === window.__opened",
      ),
    );
  }

  const save = [];
  for (let run = 0; run < RUNS; run += 1) {
    const title = `Saved ${run}`;
    await tab.getByPlaceholder('Display name shown in suggestions').fill(title);
    save.push(
      await timed(
        tab,
        "[...document.querySelectorAll('[data-testid=snippet-editor] button')].find((b) => b.textContent === 'Save').click();",
        `() => [...document.querySelectorAll('.record-row .row-line')].some((line) => line.textContent === ${JSON.stringify(title)}) &&
               [...document.querySelectorAll('[data-testid=snippet-editor] button')].some((b) => b.textContent === 'Save')`,
      ),
    );
  }

  console.log(`main window with ${COUNT} snippets (${process.env.QUILLET_BIN}):`);
  line('list open', listOpen);
  line('search key', searchKey);
  line('open', open);
  line('save', save);
} finally {
  await app.stop();
  rmSync(folder, { recursive: true, force: true });
}
