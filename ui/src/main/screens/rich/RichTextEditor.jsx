// A rich-text field that reads and writes HTML. The editor and its toolbar
// come in a script of their own, fetched the first time a rich field opens.
import { useEffect, useRef, useState } from 'preact/hooks';
import { createEditorEcho } from '../../lib/editorEcho.js';
import { RichTextToolbar } from './RichTextToolbar.jsx';
import './rich.css';

// props: content (HTML), onChange (called with the HTML after every edit),
// label (the editing area's name).
export function RichTextEditor({ content, onChange, label = 'Content' }) {
  const host = useRef(null);
  const changed = useRef(onChange);
  changed.current = onChange;
  const echo = useRef(null);
  echo.current ??= createEditorEcho();
  const [editor, setEditor] = useState(null);
  const [failed, setFailed] = useState(false);
  const [, setTick] = useState(0);

  useEffect(() => {
    let alive = true;
    let made = null;
    import('./richEditorCore.js')
      .then(({ createRichEditor }) => {
        if (!alive) return;
        made = createRichEditor(host.current, content, {
          label,
          onUpdate: (html) => {
            echo.current.reported(html);
            changed.current(html);
          },
          onTransaction: () => setTick((n) => n + 1),
        });
        setEditor(made);
      })
      .catch((error) => {
        console.error('Failed to load the rich text editor:', error);
        if (alive) setFailed(true);
      });
    return () => {
      alive = false;
      made?.destroy();
    };
  }, []);

  // Content changed from outside (another record, a saved reply).
  useEffect(() => {
    if (editor && echo.current.needsSet(content, editor.getHTML())) {
      editor.commands.setContent(content, { emitUpdate: false });
    }
  }, [content, editor]);

  return (
    <div class="rich-text" data-testid="rich-text">
      {editor && <RichTextToolbar editor={editor} />}
      {!editor && !failed && <div class="hint">Loading editor...</div>}
      {failed && <div class="error-text">The rich text editor could not be loaded.</div>}
      <div class="rich-area" ref={host} />
    </div>
  );
}
