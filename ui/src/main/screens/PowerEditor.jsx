// The power snippet editor: the trigger (abbreviation or global shortcut),
// title, tags and the sequence of steps (text, Tab, Enter, application
// launch, browser automation). Only filled steps are saved.
import { useLayoutEffect, useState } from 'preact/hooks';
import { trimAbbreviation } from '../lib/abbreviation.js';
import * as frame from '../lib/frame.js';
import { moveOnto, swap } from '../lib/listMoves.js';
import { newElement, newItem, powerPayload } from '../lib/powerSequence.js';
import { isValidShortcut } from '../lib/shortcut.js';
import { EditorHeader, TagField, TitleField } from './editors/EditorParts.jsx';
import { PowerTrigger } from './editors/PowerTrigger.jsx';
import { ElementPanel, SequencePreview } from './editors/PowerSteps.jsx';
import { useEntryCommands } from './editors/useEntryCommands.js';
import './editors/editors.css';

const ADD_BUTTONS = [
  ['+ Text', 'text'],
  ['+ Tab', 'tab'],
  ['+ Enter', 'enter'],
  ['+ Launch App', 'launch'],
  ['+ Browser', 'browser'],
];

function itemsOf(snippet) {
  const elements = snippet?.elements ?? [];
  return (elements.length ? elements : [newElement('text')]).map((element) =>
    newItem(element.type === 'browser' ? { ...element, config: { ...element.config } } : element),
  );
}

export function PowerEditor({ view, setView, onClose }) {
  const snippet = view.isNew.power ? null : view.selected.power;
  const [abbreviation, setAbbreviation] = useState('');
  const [title, setTitle] = useState('');
  const [tags, setTags] = useState([]);
  const [mode, setMode] = useState('abbreviation');
  const [shortcut, setShortcut] = useState('');
  const [items, setItems] = useState([]);
  const [selectedId, setSelectedId] = useState(null);
  const commands = useEntryCommands({
    kind: 'power',
    snippet,
    onChanged: () => setView((v) => frame.rebuildList(v, 'power')),
    onClose,
  });
  const { saving, error, setError } = commands;

  // Filled before the page paints, so that nothing typed meanwhile is reset.
  useLayoutEffect(() => {
    const list = itemsOf(snippet);
    setAbbreviation(snippet?.abbreviation ?? '');
    setTitle(snippet?.title ?? '');
    setTags(snippet?.tags ?? []);
    setShortcut(snippet?.shortcut ?? '');
    setMode(snippet?.shortcut ? 'shortcut' : 'abbreviation');
    setItems(list);
    setSelectedId(list[0].id);
    setError('');
  }, [snippet]);

  const payload = powerPayload({ mode, abbreviation, title, shortcut, items, tags });
  const triggerReady =
    mode === 'abbreviation' ? trimAbbreviation(abbreviation) !== '' : isValidShortcut(shortcut.trim());
  const canSave = !saving && triggerReady && payload.elements.length > 0;
  const index = items.findIndex((item) => item.id === selectedId);

  function save() {
    if (canSave) commands.save(payload);
  }

  const add = (type) => {
    const item = newItem(newElement(type));
    setItems([...items, item]);
    setSelectedId(item.id);
  };

  return (
    <div class="entry-editor" data-testid="power-editor">
      <EditorHeader
        icon="⚡⚡"
        heading={snippet ? 'Edit Power Snippet' : 'New Power Snippet'}
        isNew={!snippet}
        saving={saving}
        canSave={canSave}
        onSave={save}
        onCancel={onClose}
        onDelete={commands.remove}
        error={error}
      />
      <PowerTrigger
        mode={mode}
        onMode={setMode}
        abbreviation={abbreviation}
        onAbbreviation={setAbbreviation}
        shortcut={shortcut}
        onShortcut={setShortcut}
      />
      <TitleField value={title} onChange={setTitle} />
      <div class="field">
        <span>Sequence Builder</span>
        <div class="builder">
          <div class="builder-buttons">
            {ADD_BUTTONS.map(([label, type]) => (
              <button type="button" class="button" key={type} onClick={() => add(type)}>
                {label}
              </button>
            ))}
          </div>
          <span class="hint">Sequence Preview (Drag to reorder, click to edit)</span>
          <SequencePreview
            items={items}
            selectedId={selectedId}
            onSelect={setSelectedId}
            onDrop={(dragged, target) => setItems(moveOnto(items, dragged, target))}
          />
          <ElementPanel
            item={items[index]}
            index={index}
            count={items.length}
            onChange={(element) =>
              setItems(items.map((item) => (item.id === selectedId ? { ...item, element } : item)))
            }
            onMove={(step) => setItems(swap(items, index, index + step))}
            onRemove={() => {
              setItems(items.filter((item) => item.id !== selectedId));
              setSelectedId(null);
            }}
          />
        </div>
      </div>
      <div class="card example-card">
        <strong>Example Usage</strong>
        <p class="note">
          Power Snippets combine text with keypresses. For example, create a login sequence: <strong>username</strong> → Tab →{' '}
          <strong>password</strong> → Enter. When triggered, it will type the <strong>username</strong>, press Tab to move to
          the password field, type the <strong>password</strong>, and press Enter to submit.
        </p>
      </div>
      <TagField tags={tags} onChange={setTags} />
    </div>
  );
}
