// The rich-text editor itself, loaded only when a snippet is edited as rich
// text. HTML enters the page only through the editor's schema: it is parsed
// in a detached document (nothing in it loads or runs) and everything the
// schema does not know (scripts, images, event attributes) is dropped.
import { Editor } from '@tiptap/core';
import Highlight from '@tiptap/extension-highlight';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import TextAlign from '@tiptap/extension-text-align';
import { Color, TextStyle } from '@tiptap/extension-text-style';
import StarterKit from '@tiptap/starter-kit';

// `label` names the editing area for assistive technology.
export function createRichEditor(element, content, { label, onUpdate, onTransaction }) {
  return new Editor({
    element,
    content,
    editorProps: { attributes: { role: 'textbox', 'aria-multiline': 'true', 'aria-label': label } },
    extensions: [
      StarterKit.configure({ codeBlock: false, link: { openOnClick: false } }),
      TextAlign.configure({ types: ['heading', 'paragraph'] }),
      TextStyle,
      Color,
      Highlight.configure({ multicolor: true }),
      Table.configure({ resizable: true }),
      TableRow,
      TableHeader,
      TableCell,
    ],
    onUpdate: ({ editor }) => onUpdate(editor.getHTML()),
    onTransaction: () => onTransaction(),
  });
}
