// The genius editor's block builder: the preview chips and the panel that
// edits the selected block.
import { ChevronDown, X } from 'lucide-preact';
import { IconButton } from '../../components/IconButton.jsx';
import { nextOptionKey } from '../../lib/geniusTemplate.js';
import { shortLocalId } from '../../lib/localId.js';
import { SelectedPanel } from './Builder.jsx';

function chipOf(block) {
  switch (block.type) {
    case 'text':
      return block.content ? <span>{block.content}</span> : <span class="empty">Empty Text</span>;
    case 'input':
      return <span>{block.label || 'Input'}</span>;
    default: {
      const first = block.choices[0];
      if (!first) {
        return (
          <span>
            Empty Group <ChevronDown size={12} aria-hidden="true" />
          </span>
        );
      }
      return (
        <span>
          <strong>{first.key}</strong> {first.value} <ChevronDown size={12} aria-hidden="true" />
        </span>
      );
    }
  }
}

export function BlockPreview({ blocks, selectedId, onSelect }) {
  return (
    <div class="preview" aria-label="Preview">
      {blocks.map((block) => (
        <button
          type="button"
          key={block.id}
          data-testid="block-chip"
          class={`preview-chip one-line chip-${block.type}${block.id === selectedId ? ' ringed' : ''}`}
          onClick={() => onSelect(block.id)}
        >
          {chipOf(block)}
        </button>
      ))}
    </div>
  );
}

const HEADINGS = { text: 'Editing Static Text', input: 'Editing Input Field', choice: 'Editing Choice Group' };

// list: the blocks (useSelectedList), the selected one edited here.
export function BlockPanel({ list }) {
  const block = list.selected;
  const onChange = list.change;
  if (!block) return <div class="block-panel hint">Select a block from the preview to edit</div>;
  return (
    <SelectedPanel heading={HEADINGS[block.type]} removeTitle="Remove Block" list={list}>
      {block.type === 'text' && (
        <textarea
          aria-label="Text"
          rows={2}
          placeholder="Enter fixed text..."
          value={block.content}
          onInput={(e) => onChange({ ...block, content: e.currentTarget.value })}
        />
      )}
      {block.type === 'input' && <InputFields block={block} onChange={onChange} />}
      {block.type === 'choice' && <ChoiceFields block={block} onChange={onChange} />}
    </SelectedPanel>
  );
}

function InputFields({ block, onChange }) {
  return (
    <>
      <label class="field">
        Label
        <input value={block.label} onInput={(e) => onChange({ ...block, label: e.currentTarget.value })} />
      </label>
      <label class="field">
        Validation
        <select value={block.validation} onChange={(e) => onChange({ ...block, validation: e.currentTarget.value })}>
          <option value="text">Any Text</option>
          <option value="number">Numbers Only</option>
          <option value="regex">Custom Regex</option>
        </select>
      </label>
      {block.validation === 'regex' && (
        <label class="field">
          Regex Pattern
          <input
            class="mono"
            placeholder="e.g. ^[A-Z]{3}$"
            value={block.regex}
            onInput={(e) => onChange({ ...block, regex: e.currentTarget.value })}
          />
          <span class="hint">JavaScript regex syntax.</span>
        </label>
      )}
    </>
  );
}

function ChoiceFields({ block, onChange }) {
  const setChoices = (choices) => onChange({ ...block, choices });
  const edit = (id, change) => setChoices(block.choices.map((c) => (c.id === id ? { ...c, ...change } : c)));
  return (
    <>
      {block.choices.map((choice) => (
        <div class="option-row" key={choice.id}>
          <input
            aria-label="Option key"
            placeholder="Key"
            value={choice.key}
            onInput={(e) => edit(choice.id, { key: e.currentTarget.value })}
          />
          <input
            aria-label="Option value"
            placeholder="Value (e.g. 500mg)"
            value={choice.value}
            onInput={(e) => edit(choice.id, { value: e.currentTarget.value })}
          />
          <IconButton
            icon={X}
            label="Remove option"
            onClick={() => setChoices(block.choices.filter((c) => c.id !== choice.id))}
          />
        </div>
      ))}
      <button
        type="button"
        class="button"
        onClick={() => setChoices([...block.choices, { id: shortLocalId(), key: nextOptionKey(block.choices), value: '' }])}
      >
        + Add Option
      </button>
    </>
  );
}
