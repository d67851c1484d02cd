// The power editor's sequence: the preview chips, which can be dragged onto
// one another, and the panel that edits the selected step.
import { ArrowRightToLine, CornerDownLeft, Globe, Lock, LockOpen, Rocket, Type } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { openFileDialog } from '../../../bridge.js';
import { noAutofill } from '../../components/fieldHooks.js';
import { chipOf } from '../../lib/powerSequence.js';
import { BrowserPanel } from './BrowserActions.jsx';
import { SelectedPanel } from './Builder.jsx';

const CHIP_ICONS = {
  text: Type,
  secret: Lock,
  tab: ArrowRightToLine,
  enter: CornerDownLeft,
  launch: Rocket,
  browser: Globe,
};

// props: items, selectedId, onSelect(id), onDrop(draggedId, targetId).
export function SequencePreview({ items, selectedId, onSelect, onDrop }) {
  const [dragged, setDragged] = useState(null);
  const [target, setTarget] = useState(null);
  const clear = () => {
    setDragged(null);
    setTarget(null);
  };
  if (items.length === 0) return <div class="preview hint">Add elements to build your sequence</div>;
  return (
    <div class="preview" aria-label="Sequence preview">
      {items.map((item) => {
        const chip = chipOf(item.element);
        const Icon = CHIP_ICONS[chip.icon];
        const marks = `${item.id === selectedId ? ' ringed' : ''}${item.id === target ? ' drop-target' : ''}`;
        return (
          <button
            type="button"
            key={item.id}
            draggable
            data-testid="step-chip"
            class={`preview-chip one-line chip-${item.element.type}${marks}`}
            onClick={() => onSelect(item.id)}
            onDragStart={(e) => {
              e.dataTransfer.effectAllowed = 'move';
              e.dataTransfer.setData('text/plain', item.id);
              setDragged(item.id);
            }}
            onDragOver={(e) => {
              e.preventDefault();
              if (dragged && dragged !== item.id) setTarget(item.id);
            }}
            onDragLeave={() => setTarget((t) => (t === item.id ? null : t))}
            onDrop={(e) => {
              e.preventDefault();
              if (dragged && dragged !== item.id) onDrop(dragged, item.id);
              clear();
            }}
            onDragEnd={clear}
          >
            {Icon && <Icon size={12} aria-hidden="true" />}{' '}
            {chip.empty ? <span class="empty">{chip.label}</span> : <span>{chip.label}</span>}
          </button>
        );
      })}
    </div>
  );
}

const HEADINGS = {
  text: 'Editing Text Element',
  tab: 'Tab Key Press',
  enter: 'Enter Key Press',
  browser: 'Browser Automation',
  launch: 'Launch Application',
};

// list: the steps (useSelectedList), the selected one edited here.
export function ElementPanel({ list }) {
  const item = list.selected;
  if (!item) return <div class="block-panel hint">Select an element from the preview to edit</div>;
  const element = item.element;
  const onChange = (changed) => list.change({ ...item, element: changed });
  return (
    <SelectedPanel heading={HEADINGS[element.type]} removeTitle="Remove Element" list={list}>
      {element.type === 'text' && (
        <TextFields key={item.id} element={element} focus={list.chosen} onChange={onChange} />
      )}
      {element.type === 'tab' && <span class="note">This element will simulate pressing the Tab key</span>}
      {element.type === 'enter' && <span class="note">This element will simulate pressing the Enter key</span>}
      {element.type === 'launch' && <LaunchFields element={element} onChange={onChange} />}
      {element.type === 'browser' && (
        <BrowserPanel config={element.config ?? {}} onChange={(config) => onChange({ ...element, config })} />
      )}
    </SelectedPanel>
  );
}

// `focus`: the step was picked by the user, and its text takes the focus.
function TextFields({ element, focus, onChange }) {
  const area = useRef(null);
  useEffect(() => {
    if (focus) area.current?.focus();
  }, []);
  const secret = Boolean(element.secret);
  return (
    <>
      <div class="flex items-center gap-2">
        <span class="text-sm">Content</span>
        <button
          type="button"
          class="button"
          title={secret ? 'Content is hidden (click to show)' : 'Hide content (for sensitive data)'}
          onClick={() => onChange({ ...element, secret: !secret })}
        >
          {secret ? <Lock size={14} aria-hidden="true" /> : <LockOpen size={14} aria-hidden="true" />}{' '}
          {secret ? 'Secret' : 'Visible'}
        </button>
      </div>
      <textarea
        {...(secret ? noAutofill : {})}
        ref={area}
        aria-label="Content"
        rows={3}
        class={secret ? 'secret-text' : ''}
        placeholder={secret ? 'Enter secret content (e.g., password)...' : 'Enter text to insert...'}
        value={element.content}
        onInput={(e) => onChange({ ...element, content: e.currentTarget.value })}
      />
      {secret && <span class="hint">Content will be hidden in the preview but used during expansion</span>}
    </>
  );
}

function LaunchFields({ element, onChange }) {
  async function browse() {
    try {
      const path = await openFileDialog({
        multiple: false,
        directory: false,
        title: 'Select Application',
        filters: [
          { name: 'Executable', extensions: ['exe', 'bat', 'cmd', 'com'] },
          { name: 'All Files', extensions: ['*'] },
        ],
      });
      if (typeof path === 'string' && path) onChange({ ...element, path });
    } catch (e) {
      console.error('Failed to open file picker:', e);
    }
  }
  return (
    <>
      <label class="field">
        Application Path
        <div class="flex gap-2">
          <input
            class="mono w-full"
            aria-label="Application Path"
            placeholder="e.g., C:\Windows\notepad.exe or notepad"
            value={element.path}
            onInput={(e) => onChange({ ...element, path: e.currentTarget.value })}
          />
          <button type="button" class="button" title="Browse for application" onClick={browse}>
            Browse...
          </button>
        </div>
      </label>
      <label class="field">
        Arguments (optional)
        <input
          class="mono"
          placeholder="e.g., --new-window or file.txt"
          value={element.args ?? ''}
          onInput={(e) => onChange({ ...element, args: e.currentTarget.value })}
        />
      </label>
      <span class="note">
        The application will be launched and the sequence will wait for it to gain focus before continuing.
      </span>
    </>
  );
}
