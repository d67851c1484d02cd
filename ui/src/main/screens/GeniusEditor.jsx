// The genius snippet editor: abbreviation, title, tags and the template,
// composed from text, input and choice blocks. An existing template is read
// back into blocks by the native parser; it is saved as it was unless a
// block changed. A block that the markup cannot carry blocks Save, and a
// changed template is saved only when the parser reads it back as its blocks.
import { useLayoutEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge.js';
import { noAutofill } from '../components/fieldHooks.js';
import { trimAbbreviation } from '../lib/abbreviation.js';
import * as frame from '../lib/frame.js';
import {
  CROSSING_MESSAGE,
  blockMarkup,
  blocksFromSegments,
  newChoiceBlock,
  newInputBlock,
  newTextBlock,
  readsBackAsBlocks,
  templateProblems,
  writeTemplate,
} from '../lib/geniusTemplate.js';
import { errorText } from '../stores/snippetStore.js';
import { BlockPanel, BlockPreview } from './editors/GeniusBlocks.jsx';
import { Builder } from './editors/Builder.jsx';
import { EntryEditorFrame, TagField, TitleField } from './editors/EditorParts.jsx';
import { useEntryCommands } from './editors/useEntryCommands.js';
import { useSelectedList } from './editors/useSelectedList.js';
import './editors/editors.css';

export function GeniusEditor({ view, setView, onClose }) {
  const snippet = view.isNew.genius ? null : view.selected.genius;
  const [abbreviation, setAbbreviation] = useState('');
  const [title, setTitle] = useState('');
  const [tags, setTags] = useState([]);
  const [ready, setReady] = useState(false);
  // Whether the blocks changed since they were read from the stored template.
  const [changed, setChanged] = useState(false);
  const blocks = useSelectedList(() => setChanged(true));
  const commands = useEntryCommands({
    kind: 'genius',
    snippet,
    onChanged: () => setView((v) => frame.rebuildList(v, 'genius')),
    onClose,
  });
  const { saving, setError } = commands;

  // Filled before the page paints, so that nothing typed meanwhile is reset.
  useLayoutEffect(() => {
    let current = true;
    setAbbreviation(snippet?.abbreviation ?? '');
    setTitle(snippet?.title ?? '');
    setTags(snippet?.tags ?? []);
    setError('');
    setReady(false);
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

  // A changed template is saved only when the native parser reads it back as
  // the blocks it was written from.
  async function readsBack() {
    const parse = async (text) => (await invoke('parse_genius_template', { template: text })).segments;
    try {
      const [whole, ...parts] = await Promise.all([template, ...blocks.items.map(blockMarkup)].map(parse));
      if (readsBackAsBlocks(whole, parts)) return true;
      setError(CROSSING_MESSAGE);
    } catch (e) {
      console.error('Failed to check the template:', e);
      setError(`Failed to check the template: ${errorText(e)}`);
    }
    return false;
  }

  function save() {
    if (!canSave) return;
    const payload = { abbreviation: trimAbbreviation(abbreviation), title: title.trim() || null, template, tags };
    commands.save(payload, changed ? readsBack : null);
  }

  return (
    <EntryEditorFrame
      testId="genius-editor"
      icon="⚡"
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
          <ul class="problems error-text" role="alert" aria-label="Template problems">
            {problems.map((problem) => (
              <li key={problem}>{problem}</li>
            ))}
          </ul>
        )}
      </Builder>
      <TagField tags={tags} onChange={setTags} />
    </EntryEditorFrame>
  );
}
