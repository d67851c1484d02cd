// A rich-text field that reads and writes HTML. The editor and its toolbar
// come in a script of their own, fetched the first time a rich field opens.
// It says so when a paste or drop loses pictures, which it cannot keep.
import { useEffect, useRef, useState } from 'preact/hooks';
import { createEditorEcho } from '../../lib/editorEcho.js';
import { RichTextToolbar } from './RichTextToolbar.jsx';
import './rich.css';

// What the field says when a paste or drop loses pictures: snippets hold
// text, and their HTML keeps no images.
const IMAGE_NOTICES = {
  image: 'Images cannot be pasted into a snippet: nothing was pasted.',
  images: 'The images in the pasted content were left out: snippets keep no images.',
};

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
  const [notice, setNotice] = useState(null);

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
          onImagesLeftOut: (lost) => setNotice(IMAGE_NOTICES[lost] ?? null),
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
      <div class="warning-text" role="status">
        {notice}
      </div>
    </div>
  );
}
