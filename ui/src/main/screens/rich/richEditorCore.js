// The rich-text editor itself, loaded only when a snippet is edited as rich
// text. HTML enters the page only through the editor's schema: it is parsed
// in a detached document (nothing in it loads or runs) and everything the
// schema does not know (scripts, images, event attributes) is dropped; a paste
// or drop that loses pictures says so.
import { Editor } from '@tiptap/core';
import Highlight from '@tiptap/extension-highlight';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import TextAlign from '@tiptap/extension-text-align';
import { Color, TextStyle } from '@tiptap/extension-text-style';
import StarterKit from '@tiptap/starter-kit';

// What a paste or drop brings that the schema cannot keep: "image" for a
// picture alone (nothing is inserted), "images" for HTML whose pictures are
// left out; null when all of it is kept.
export function imagesLeftOut(data) {
  if (!data) return null;
  const html = data.getData('text/html');
  const text = data.getData('text/plain');
  const picture = [...(data.items ?? [])].some((item) => item.kind === 'file' && item.type.startsWith('image/'));
  if (!html && !text) return picture ? 'image' : null;
  return /<img[\s>]/i.test(html) ? 'images' : null;
}

// `label` names the editing area for assistive technology; `onImagesLeftOut`
// hears what imagesLeftOut says of every paste and drop.
export function createRichEditor(element, content, { label, onUpdate, onTransaction, onImagesLeftOut }) {
  const check = (data) => {
    const lost = imagesLeftOut(data);
    onImagesLeftOut(lost);
    return lost === 'image';
  };
  return new Editor({
    element,
    content,
    editorProps: {
      attributes: { role: 'textbox', 'aria-multiline': 'true', 'aria-label': label },
      handlePaste: (_, event) => check(event.clipboardData),
      handleDrop: (_, event) => check(event.dataTransfer),
    },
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
