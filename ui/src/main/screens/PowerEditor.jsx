// The power snippet editor: the trigger (abbreviation or global shortcut),
// title, tags and the sequence of steps (text, Tab, Enter, application
// launch, browser automation). Only filled steps are saved.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useCleanForm, useEditGuard } from '../components/editGuard.js';
import { trimAbbreviation } from '../lib/abbreviation.js';
import * as frame from '../lib/frame.js';
import { moveOnto } from '../lib/listMoves.js';
import { newElement, newItem, powerPayload } from '../lib/powerSequence.js';
import { isValidShortcut } from '../lib/shortcut.js';
import { PowerIcon } from '../components/kindIcons.jsx';
import { Builder } from './editors/Builder.jsx';
import { EntryEditorFrame, TagField, TitleField } from './editors/EditorParts.jsx';
import { PowerTrigger } from './editors/PowerTrigger.jsx';
import { ElementPanel, SequencePreview } from './editors/PowerSteps.jsx';
import { useEntryCommands } from './editors/useEntryCommands.js';
import { useSelectedList } from './editors/useSelectedList.js';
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
  const steps = useSelectedList();
  const commands = useEntryCommands({
    kind: 'power',
    snippet,
    onChanged: () => setView((v) => frame.rebuildList(v, 'power')),
    onClose,
  });
  const { saving, setError } = commands;
  const payload = powerPayload({ mode, abbreviation, title, shortcut, items: steps.items, tags });
  const clean = useCleanForm(payload);
  const firstField = useRef(null);

  // Filled before the page paints, so that nothing typed meanwhile is reset.
  useLayoutEffect(() => {
    const list = itemsOf(snippet);
    const form = {
      abbreviation: snippet?.abbreviation ?? '',
      title: snippet?.title ?? '',
      tags: snippet?.tags ?? [],
      shortcut: snippet?.shortcut ?? '',
      mode: snippet?.shortcut ? 'shortcut' : 'abbreviation',
    };
    setAbbreviation(form.abbreviation);
    setTitle(form.title);
    setTags(form.tags);
    setShortcut(form.shortcut);
    setMode(form.mode);
    steps.load(list);
    setError('');
    clean.markClean(powerPayload({ ...form, items: list }));
    if (!snippet) firstField.current?.focus();
  }, [snippet]);

  const triggerReady =
    mode === 'abbreviation' ? trimAbbreviation(abbreviation) !== '' : isValidShortcut(shortcut.trim());
  const canSave = !saving && triggerReady && payload.elements.length > 0;

  // Answers whether the snippet was saved.
  async function save() {
    if (!canSave) return false;
    const saved = await commands.save(payload);
    if (saved) clean.markClean(payload);
    return saved;
  }
  useEditGuard({ noun: 'power snippet', dirty: clean.dirty, canSave, save });

  return (
    <EntryEditorFrame
      testId="power-editor"
      icon={<PowerIcon size={18} />}
      heading={snippet ? 'Edit Power Snippet' : 'New Power Snippet'}
      snippet={snippet}
      commands={commands}
      canSave={canSave}
      onSave={save}
      onClose={onClose}
    >
      <PowerTrigger
        firstField={firstField}
        mode={mode}
        onMode={setMode}
        abbreviation={abbreviation}
        onAbbreviation={setAbbreviation}
        shortcut={shortcut}
        onShortcut={setShortcut}
      />
      <TitleField value={title} onChange={setTitle} />
      <Builder
        title="Sequence Builder"
        adders={ADD_BUTTONS.map(([label, type]) => [label, () => steps.add(newItem(newElement(type)))])}
        hint="Sequence Preview (Drag to reorder, click to edit)"
      >
        <SequencePreview
          items={steps.items}
          selectedId={steps.selectedId}
          onSelect={steps.select}
          onDrop={(dragged, target) => steps.edit(moveOnto(steps.items, dragged, target))}
        />
        <ElementPanel list={steps} />
      </Builder>
      <div class="card example-card">
        <strong>Example Usage</strong>
        <p class="note">
          Power Snippets combine text with keypresses. For example, create a login sequence: <strong>username</strong> → Tab →{' '}
          <strong>password</strong> → Enter. When triggered, it will type the <strong>username</strong>, press Tab to move to
          the password field, type the <strong>password</strong>, and press Enter to submit.
        </p>
      </div>
      <TagField tags={tags} onChange={setTags} />
    </EntryEditorFrame>
  );
}
