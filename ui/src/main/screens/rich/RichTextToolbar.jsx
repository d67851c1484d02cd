// The rich editor's toolbar: marks, headings, lists, alignment, colours,
// links and tables. Every action returns the focus to the editor.
import { useState } from 'preact/hooks';

const COLOURS = ['#ffffff', '#94a3b8', '#ef4444', '#f97316', '#eab308', '#22c55e', '#14b8a6', '#3b82f6', '#8b5cf6', '#ec4899'];
const HIGHLIGHTS = COLOURS.slice(2);
const MARKS = [
  ['bold', 'Bold', 'toggleBold', <b>B</b>],
  ['italic', 'Italic', 'toggleItalic', <i>I</i>],
  ['underline', 'Underline', 'toggleUnderline', <u>U</u>],
  ['strike', 'Strikethrough', 'toggleStrike', <s>S</s>],
];
const LISTS = [
  ['bulletList', 'Bullet List', 'toggleBulletList', '•'],
  ['orderedList', 'Numbered List', 'toggleOrderedList', '1.'],
];
const ALIGNMENTS = [
  ['left', 'Align Left', '⯇'],
  ['center', 'Align Center', '≡'],
  ['right', 'Align Right', '⯈'],
];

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

export function RichTextToolbar({ editor }) {
  const [open, setOpen] = useState(null);
  const [address, setAddress] = useState('');
  const run = (command) => command(editor.chain().focus()).run();
  const toggle = (name) => setOpen(open === name ? null : name);

  function applyLink() {
    const href = address.trim();
    if (href) run((chain) => chain.extendMarkRange('link').setLink({ href }));
    else run((chain) => chain.extendMarkRange('link').unsetLink());
    setAddress('');
    setOpen(null);
  }

  const colour = editor.getAttributes('textStyle').color;
  return (
    <div class="rich-toolbar" role="toolbar" aria-label="Formatting">
      {MARKS.map(([mark, title, command, label]) => (
        <ToolButton title={title} active={editor.isActive(mark)} onClick={() => run((c) => c[command]())}>
          {label}
        </ToolButton>
      ))}
      <span class="tool-gap" />
      {[1, 2, 3].map((level) => (
        <ToolButton
          title={`Heading ${level}`}
          active={editor.isActive('heading', { level })}
          onClick={() => run((c) => c.toggleHeading({ level }))}
        >
          H{level}
        </ToolButton>
      ))}
      <span class="tool-gap" />
      {LISTS.map(([node, title, command, label]) => (
        <ToolButton title={title} active={editor.isActive(node)} onClick={() => run((c) => c[command]())}>
          {label}
        </ToolButton>
      ))}
      <span class="tool-gap" />
      {ALIGNMENTS.map(([side, title, icon]) => (
        <ToolButton title={title} active={editor.isActive({ textAlign: side })} onClick={() => run((c) => c.setTextAlign(side))}>
          {icon}
        </ToolButton>
      ))}
      <span class="tool-gap" />
      <span class="tool-anchor">
        <ToolButton title="Text Color" active={open === 'color'} onClick={() => toggle('color')}>
          <span class="colour-a" style={{ borderBottomColor: colour ?? 'currentColor' }}>
            A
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
          ▆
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
      <span class="tool-anchor">
        <ToolButton title="Link" active={open === 'link' || editor.isActive('link')} onClick={() => toggle('link')}>
          🔗
        </ToolButton>
        {open === 'link' && (
          <div class="link-field">
            <input
              type="url"
              aria-label="Link address"
              placeholder="https://"
              value={address}
              onInput={(event) => setAddress(event.currentTarget.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  applyLink();
                }
              }}
            />
            <button type="button" class="button" onClick={applyLink}>
              Set
            </button>
          </div>
        )}
      </span>
      <ToolButton
        title="Insert Table"
        onClick={() => run((c) => c.insertTable({ rows: 3, cols: 3, withHeaderRow: true }))}
      >
        ▦
      </ToolButton>
      {editor.isActive('table') && (
        <>
          <ToolButton title="Add Column" onClick={() => run((c) => c.addColumnAfter())}>
            +Col
          </ToolButton>
          <ToolButton title="Add Row" onClick={() => run((c) => c.addRowAfter())}>
            +Row
          </ToolButton>
          <ToolButton title="Delete Table" onClick={() => run((c) => c.deleteTable())}>
            ✕▦
          </ToolButton>
        </>
      )}
    </div>
  );
}
