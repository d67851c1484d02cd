// "Load Snippets": imports a Beeftext, JSON or CSV file chosen in the file
// dialog and reports how many snippets came in.
import { useEffect, useRef, useState } from 'preact/hooks';
import { openFileDialog } from '../../../bridge.js';
import { snippetStore } from '../../stores/index.js';
import { errorText } from '../../stores/snippetStore.js';

const RESULT_MS = 3000;

const SOURCES = [
  {
    label: 'Import from Beeftext file',
    filter: { name: 'Beeftext', extensions: ['json', 'btbackup'] },
    run: snippetStore.importSnippetsBeeftext,
    said: (count) => `Imported ${count} snippets from Beeftext`,
  },
  {
    label: 'Import from .json',
    filter: { name: 'JSON', extensions: ['json'] },
    run: snippetStore.importSnippetsJson,
    said: (count) => `Imported ${count} snippets`,
  },
  {
    label: 'Import from .csv',
    filter: { name: 'CSV', extensions: ['csv'] },
    run: snippetStore.importSnippetsCsv,
    said: (count) => `Imported ${count} snippets from CSV`,
  },
];

// `report(text, ms)` shows the outcome in the list's message bar.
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
      path = await openFileDialog({ multiple: false, directory: false, filters: [source.filter] });
    } catch (error) {
      report(`Error: ${errorText(error)}`, RESULT_MS);
      return;
    }
    if (typeof path !== 'string' || path === '') return;
    try {
      const result = await source.run(path);
      report(source.said(result?.count ?? 0), RESULT_MS);
    } catch (error) {
      report(`Error: ${errorText(error)}`, RESULT_MS);
    }
  }

  return (
    <div class="import-menu" ref={area}>
      {open && (
        <div class="import-items" role="menu" aria-label="Load Snippets">
          {SOURCES.map((source) => (
            <button type="button" role="menuitem" class="menu-item" onClick={() => importFrom(source)}>
              {source.label}
            </button>
          ))}
        </div>
      )}
      <button type="button" class="button secondary" onClick={() => setOpen(!open)}>
        Load Snippets
      </button>
    </div>
  );
}
