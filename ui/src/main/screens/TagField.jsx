// An entry's tags in an editor: chips with "×", and an input that completes
// a tag from those of the given records (Tab) and adds it (Enter or "Add").
import { useMemo, useState } from 'preact/hooks';
import { allTags, tagCompletion } from '../lib/tags.js';
import { CompletionInput } from './lists/CompletionInput.jsx';
import { TagChips } from './TagChips.jsx';

export function TagField({ tags, candidatesFrom, onChange }) {
  const [input, setInput] = useState('');
  const [suffix, setSuffix] = useState('');
  const candidates = useMemo(() => allTags(candidatesFrom), [candidatesFrom]);

  function add() {
    const tag = input.trim();
    if (tag && !tags.includes(tag)) onChange([...tags, tag]);
    setInput('');
    setSuffix('');
  }

  return (
    <div class="field">
      <span>Tags</span>
      <TagChips tags={tags} onChange={onChange} chipClass="filter-chip-static" removeClass="chip-remove" />
      <div class="tag-adder">
        <CompletionInput
          label="Add a tag"
          value={input}
          suffix={suffix}
          hint="(press Tab to expand)"
          placeholder="Add a tag..."
          onInput={(text) => {
            setInput(text);
            setSuffix(tagCompletion(text, candidates, tags));
          }}
          onComplete={(text) => {
            setInput(text);
            setSuffix('');
          }}
          onEnter={add}
        />
        <button type="button" class="button" onClick={add}>
          Add
        </button>
      </div>
    </div>
  );
}
