// The genius snippet editor: abbreviation, title, tags and the template,
// composed from text, input and choice blocks (../lib/geniusTemplate.js). An
// existing template is read back into blocks by the native parser; it is
// saved as it was unless a block changed. A block that the markup cannot
// carry blocks Save, and a changed template is saved only when the parser
// reads it back as its blocks.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../../bridge.js';
import { useCleanForm, useEditGuard } from '../components/editGuard.js';
import { noAutofill } from '../components/fieldHooks.js';
import { trimAbbreviation } from '../lib/abbreviation.js';
import * as frame from '../lib/frame.js';
import {
  CROSSING_MESSAGE,
  blocksFromSegments,
  moveBlock,
  newChoiceBlock,
  newInputBlock,
  newTextBlock,
  readsBackAsBlocks,
  templateProblems,
  writeTemplate,
  writtenPieces,
} from '../lib/geniusTemplate.js';
import { errorText } from '../stores/snippetStore.js';
import { GeniusIcon } from '../components/kindIcons.jsx';
import { BlockPanel, BlockPreview } from './editors/GeniusBlocks.jsx';
import { Builder } from './editors/Builder.jsx';
import { EntryEditorFrame, TagField, TitleField } from './editors/EditorParts.jsx';
import { useEntryCommands } from './editors/useEntryCommands.js';
import { useSelectedList } from './editors/useSelectedList.js';
import './editors/editors.css';

// What a save sends.
const savable = (abbreviation, title, template, tags) => ({
  abbreviation: trimAbbreviation(abbreviation),
  title: title.trim() || null,
  template,
  tags,
});

export function GeniusEditor({ view, setView, onClose }) {
  const snippet = view.isNew.genius ? null : view.selected.genius;
  const [abbreviation, setAbbreviation] = useState('');
  const [title, setTitle] = useState('');
  const [tags, setTags] = useState([]);
  const [ready, setReady] = useState(false);
  // Whether the blocks changed since they were read from the stored template.
  const [changed, setChanged] = useState(false);
  const blocks = useSelectedList(() => setChanged(true), moveBlock);
  const commands = useEntryCommands({
    kind: 'genius',
    snippet,
    onChanged: () => setView((v) => frame.rebuildList(v, 'genius')),
    onClose,
  });
  const { saving, setError } = commands;
  const firstField = useRef(null);

  // Filled before the page paints, so that nothing typed meanwhile is reset.
  useLayoutEffect(() => {
    let current = true;
    setAbbreviation(snippet?.abbreviation ?? '');
    setTitle(snippet?.title ?? '');
    setTags(snippet?.tags ?? []);
    setError('');
    setReady(false);
    clean.markClean(savable(snippet?.abbreviation ?? '', snippet?.title ?? '', snippet?.template ?? '', snippet?.tags ?? []));
    if (!snippet) firstField.current?.focus();
    const start = (list, isChanged) => {
      if (!current) return;
      blocks.load(list);
      setChanged(isChanged);
      setReady(true);
    };
    if (!snippet) {
      start([newTextBlock()], true);
    } else {
      invoke('parse_genius_template', { template: snippet.template })
        .then((parsed) =>
          start(
            blocksFromSegments(parsed?.segments, (type) => console.warn('[GeniusEditor] Unknown segment type:', type)),
            false,
          ),
        )
        .catch((e) => {
          console.error('Failed to parse existing template:', e);
          start([{ ...newTextBlock(), content: snippet.template }], false);
        });
    }
    return () => {
      current = false;
    };
  }, [snippet]);

  const template = !ready ? '' : changed ? writeTemplate(blocks.items) : snippet?.template ?? '';
  const problems = ready && changed ? templateProblems(blocks.items) : [];
  const canSave =
    ready && !saving && trimAbbreviation(abbreviation) !== '' && template.trim() !== '' && problems.length === 0;
  const clean = useCleanForm(ready ? savable(abbreviation, title, template, tags) : undefined);

  // A changed template is saved only when the native parser reads it back as
  // the blocks it was written from.
  async function readsBack() {
    const parse = async (text) => (await invoke('parse_genius_template', { template: text })).segments;
    try {
      const [whole, ...parts] = await Promise.all([template, ...writtenPieces(blocks.items)].map(parse));
      if (readsBackAsBlocks(whole, parts)) return true;
      setError(CROSSING_MESSAGE);
    } catch (e) {
      console.error('Failed to check the template:', e);
      setError(`Failed to check the template: ${errorText(e)}`);
    }
    return false;
  }

  // Answers whether the snippet was saved.
  async function save() {
    if (!canSave) return false;
    const payload = savable(abbreviation, title, template, tags);
    const saved = await commands.save(payload, changed ? readsBack : null);
    if (saved) clean.markClean(payload);
    return saved;
  }
  useEditGuard({ noun: 'genius snippet', dirty: clean.dirty, canSave, save });

  return (
    <EntryEditorFrame
      testId="genius-editor"
      icon={<GeniusIcon size={18} />}
      heading={snippet ? 'Edit Genius Snippet' : 'New Genius Snippet'}
      snippet={snippet}
      commands={commands}
      canSave={canSave}
      onSave={save}
      onClose={onClose}
    >
      <label class="field">
        Abbreviation *
        <input
          {...noAutofill}
          ref={firstField}
          placeholder="e.g., gasp"
          value={abbreviation}
          onInput={(e) => setAbbreviation(e.currentTarget.value)}
          onBlur={() => setAbbreviation(trimAbbreviation)}
        />
      </label>
      <TitleField value={title} onChange={setTitle} />
      <Builder
        title="Template Builder"
        adders={[
          ['+ Text', () => blocks.add(newTextBlock())],
          ['+ Choice Group', () => blocks.add(newChoiceBlock())],
          ['+ Input Value', () => blocks.add(newInputBlock())],
        ]}
        hint="Preview (Select to Edit)"
      >
        <BlockPreview blocks={blocks.items} selectedId={blocks.selectedId} onSelect={blocks.select} />
        <BlockPanel list={blocks} />
        {problems.length > 0 && (
          <div role="alert" aria-label="Template problems">
            <ul class="problems error-text">
              {problems.map((problem) => (
                <li key={problem}>{problem}</li>
              ))}
            </ul>
          </div>
        )}
      </Builder>
      <TagField tags={tags} onChange={setTags} />
    </EntryEditorFrame>
  );
}
