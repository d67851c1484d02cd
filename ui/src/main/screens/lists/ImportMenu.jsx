// "Load Snippets": imports a Beeftext, JSON or CSV file chosen in the file
// dialog and reports how many snippets came in and how much of the file was
// skipped; the report stays until the user dismisses it.
import { useEffect, useRef, useState } from 'preact/hooks';
import { openFileDialog } from '../../../bridge.js';
import { snippetStore } from '../../stores/index.js';
import { errorText } from '../../stores/snippetStore.js';
import { counted } from './listKinds.js';
import { MenuItem, useMenuKeys } from './ListMenus.jsx';

export const SOURCES = [
  {
    label: 'Import from Beeftext file',
    filter: { name: 'Beeftext', extensions: ['json', 'btbackup'] },
    run: snippetStore.importSnippetsBeeftext,
    said: (count) => `Imported ${count} snippets from Beeftext`,
    skipped: (n) => `${counted(n, 'snippet')} skipped: already there`,
  },
  {
    label: 'Import from .json',
    filter: { name: 'JSON', extensions: ['json'] },
    run: snippetStore.importSnippetsJson,
    said: (count) => `Imported ${count} snippets`,
    skipped: (n) => `${counted(n, 'snippet')} skipped: already there`,
  },
  {
    label: 'Import from .csv',
    filter: { name: 'CSV', extensions: ['csv'] },
    run: snippetStore.importSnippetsCsv,
    said: (count) => `Imported ${count} snippets from CSV`,
    skipped: (n) => `${counted(n, 'line')} skipped: no abbreviation or content, or the abbreviation already there`,
  },
];

// What the import reply says, as the message bar shows it.
export function importReport(source, result) {
  const said = source.said(result?.count ?? 0);
  const skipped = result?.skipped ?? 0;
  return skipped > 0 ? `${said}; ${source.skipped(skipped)}` : said;
}

// `report(text)` shows the outcome in the list's message bar.
export function ImportMenu({ report }) {
  const [open, setOpen] = useState(false);
  const area = useRef(null);

  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event) => {
      if (!area.current?.contains(event.target)) setOpen(false);
    };
    window.addEventListener('mousedown', onPress);
    return () => window.removeEventListener('mousedown', onPress);
  }, [open]);

  async function importFrom(source) {
    setOpen(false);
    let path;
    try {
      path = await openFileDialog({ title: source.label, multiple: false, directory: false, filters: [source.filter] });
    } catch (error) {
      report(`Error: ${errorText(error)}`);
      return;
    }
    if (typeof path !== 'string' || path === '') return;
    try {
      report(importReport(source, await source.run(path)));
    } catch (error) {
      report(`Error: ${errorText(error)}`);
    }
  }

  return (
    <div class="import-menu" ref={area}>
      {open && <ImportItems onPick={importFrom} onClose={() => setOpen(false)} />}
      <button
        type="button"
        class="button secondary"
        aria-haspopup="menu"
        aria-expanded={open ? 'true' : 'false'}
        onClick={() => setOpen(!open)}
      >
        Load Snippets
      </button>
    </div>
  );
}

function ImportItems({ onPick, onClose }) {
  const keys = useMenuKeys(onClose);
  return (
    <div {...keys} class="import-items" role="menu" aria-label="Load Snippets">
      {SOURCES.map((source) => (
        <MenuItem onClick={() => onPick(source)}>{source.label}</MenuItem>
      ))}
    </div>
  );
}
