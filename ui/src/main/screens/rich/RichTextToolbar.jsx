// The rich editor's toolbar: marks, headings, lists, alignment, colours,
// links and tables. Every action returns the focus to the editor. The link
// field takes the focus when it opens; Escape closes it (and a palette) and
// returns the focus to the editor.
import {
  Baseline,
  Bold,
  Columns3,
  Heading1,
  Heading2,
  Heading3,
  Highlighter,
  Italic,
  Link,
  List,
  ListOrdered,
  Rows3,
  Strikethrough,
  Table,
  TextAlignCenter,
  TextAlignEnd,
  TextAlignStart,
  Trash2,
  Underline,
} from 'lucide-preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { linkAddress } from '../../lib/linkAddress.js';

const COLOURS = ['#ffffff', '#94a3b8', '#ef4444', '#f97316', '#eab308', '#22c55e', '#14b8a6', '#3b82f6', '#8b5cf6', '#ec4899'];
const HIGHLIGHTS = COLOURS.slice(2);
const MARKS = [
  ['bold', 'Bold', 'toggleBold', Bold],
  ['italic', 'Italic', 'toggleItalic', Italic],
  ['underline', 'Underline', 'toggleUnderline', Underline],
  ['strike', 'Strikethrough', 'toggleStrike', Strikethrough],
];
const HEADINGS = [
  [1, Heading1],
  [2, Heading2],
  [3, Heading3],
];
const LISTS = [
  ['bulletList', 'Bullet List', 'toggleBulletList', List],
  ['orderedList', 'Numbered List', 'toggleOrderedList', ListOrdered],
];
const ALIGNMENTS = [
  ['left', 'Align Left', TextAlignStart],
  ['center', 'Align Center', TextAlignCenter],
  ['right', 'Align Right', TextAlignEnd],
];
const ICON = 16;

function ToolButton({ title, active = false, onClick, children, style }) {
  return (
    <button
      type="button"
      class={`tool${active ? ' active' : ''}`}
      title={title}
      aria-label={title}
      aria-pressed={active ? 'true' : 'false'}
      style={style}
      onMouseDown={(event) => event.preventDefault()}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

function Palette({ colours, label, onPick, children }) {
  return (
    <div class="palette" role="group" aria-label={label}>
      {colours.map((colour) => (
        <button
          type="button"
          class="swatch"
          title={colour}
          aria-label={colour}
          style={{ background: colour }}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onPick(colour)}
        />
      ))}
      {children}
    </div>
  );
}

// The link's address: it takes the focus when it opens, Enter or "Set"
// applies it, Escape closes it.
function LinkField({ onApply, onClose }) {
  const [address, setAddress] = useState('');
  const field = useRef(null);
  useLayoutEffect(() => field.current?.focus(), []);
  const apply = () => onApply(linkAddress(address));
  return (
    <div class="link-field" role="group" aria-label="Link">
      <input
        ref={field}
        type="url"
        aria-label="Link address"
        placeholder="https://"
        value={address}
        onInput={(event) => setAddress(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            apply();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            event.stopPropagation();
            onClose();
          }
        }}
      />
      <button type="button" class="button" onClick={apply}>
        Set
      </button>
    </div>
  );
}

export function RichTextToolbar({ editor }) {
  const [open, setOpen] = useState(null);
  const run = (command) => command(editor.chain().focus()).run();
  const toggle = (name) => setOpen(open === name ? null : name);
  const close = () => {
    setOpen(null);
    editor.commands.focus();
  };

  function applyLink(href) {
    if (href) run((chain) => chain.extendMarkRange('link').setLink({ href }));
    else run((chain) => chain.extendMarkRange('link').unsetLink());
    setOpen(null);
  }

  const colour = editor.getAttributes('textStyle').color;
  return (
    <div
      class="rich-toolbar"
      role="toolbar"
      aria-label="Formatting"
      onKeyDown={(event) => {
        if (event.key === 'Escape' && open) {
          event.preventDefault();
          close();
        }
      }}
    >
      {MARKS.map(([mark, title, command, Icon]) => (
        <ToolButton title={title} active={editor.isActive(mark)} onClick={() => run((c) => c[command]())}>
          <Icon size={ICON} aria-hidden="true" />
        </ToolButton>
      ))}
      <span class="tool-gap" />
      {HEADINGS.map(([level, Icon]) => (
        <ToolButton
          title={`Heading ${level}`}
          active={editor.isActive('heading', { level })}
          onClick={() => run((c) => c.toggleHeading({ level }))}
        >
          <Icon size={ICON} aria-hidden="true" />
        </ToolButton>
      ))}
      <span class="tool-gap" />
      {LISTS.map(([node, title, command, Icon]) => (
        <ToolButton title={title} active={editor.isActive(node)} onClick={() => run((c) => c[command]())}>
          <Icon size={ICON} aria-hidden="true" />
        </ToolButton>
      ))}
      <span class="tool-gap" />
      {ALIGNMENTS.map(([side, title, Icon]) => (
        <ToolButton title={title} active={editor.isActive({ textAlign: side })} onClick={() => run((c) => c.setTextAlign(side))}>
          <Icon size={ICON} aria-hidden="true" />
        </ToolButton>
      ))}
      <span class="tool-gap" />
      <span class="tool-anchor">
        <ToolButton title="Text Color" active={open === 'color'} onClick={() => toggle('color')}>
          <span class="colour-a" style={{ borderBottomColor: colour ?? 'currentColor' }}>
            <Baseline size={ICON} aria-hidden="true" />
          </span>
        </ToolButton>
        {open === 'color' && (
          <Palette
            colours={COLOURS}
            label="Text colours"
            onPick={(picked) => {
              run((c) => c.setColor(picked));
              setOpen(null);
            }}
          />
        )}
      </span>
      <span class="tool-anchor">
        <ToolButton title="Highlight" active={open === 'highlight' || editor.isActive('highlight')} onClick={() => toggle('highlight')}>
          <Highlighter size={ICON} aria-hidden="true" />
        </ToolButton>
        {open === 'highlight' && (
          <Palette
            colours={HIGHLIGHTS}
            label="Highlight colours"
            onPick={(picked) => {
              run((c) => c.toggleHighlight({ color: picked }));
              setOpen(null);
            }}
          >
            <button
              type="button"
              class="swatch clear"
              title="Remove highlight"
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => {
                run((c) => c.unsetHighlight());
                setOpen(null);
              }}
            >
              X
            </button>
          </Palette>
        )}
      </span>
      <ToolButton title="Link" active={open === 'link' || editor.isActive('link')} onClick={() => toggle('link')}>
        <Link size={ICON} aria-hidden="true" />
      </ToolButton>
      <ToolButton
        title="Insert Table"
        onClick={() => run((c) => c.insertTable({ rows: 3, cols: 3, withHeaderRow: true }))}
      >
        <Table size={ICON} aria-hidden="true" />
      </ToolButton>
      {editor.isActive('table') && (
        <>
          <ToolButton title="Add Column" onClick={() => run((c) => c.addColumnAfter())}>
            <Columns3 size={ICON} aria-hidden="true" />
          </ToolButton>
          <ToolButton title="Add Row" onClick={() => run((c) => c.addRowAfter())}>
            <Rows3 size={ICON} aria-hidden="true" />
          </ToolButton>
          <ToolButton title="Delete Table" onClick={() => run((c) => c.deleteTable())}>
            <Trash2 size={ICON} aria-hidden="true" />
          </ToolButton>
        </>
      )}
      {open === 'link' && <LinkField onApply={applyLink} onClose={close} />}
    </div>
  );
}
