// Tag chips with a remove button and an input that completes from known tags:
// the rest of the suggestion shows in grey, Tab takes it, Enter adds the tag.
import { X } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { IconButton } from '../../components/IconButton.jsx';
import { noAutofill } from '../../components/fieldHooks.js';
import { tagCompletion } from '../../lib/tags.js';
import { completionKeyDown } from '../lists/CompletionInput.jsx';

export function TagInput({ tags, setTags, candidates }) {
  const [input, setInput] = useState('');
  const rest = tagCompletion(input, candidates, tags);
  function add() {
    const tag = input.trim();
    if (tag && !tags.includes(tag)) setTags([...tags, tag]);
    setInput('');
  }
  return (
    <div class="tag-entry">
      {tags.map((tag) => (
        <span class="chip" key={tag}>
          {tag}{' '}
          <IconButton
            icon={X}
            size={12}
            class="chip-remove"
            label={`Remove tag ${tag}`}
            onClick={() => setTags(tags.filter((t) => t !== tag))}
          />
        </span>
      ))}
      <input
        {...noAutofill}
        aria-label="Add tag"
        placeholder="Add tag..."
        value={input}
        onInput={(e) => setInput(e.currentTarget.value)}
        onKeyDown={(event) =>
          completionKeyDown(event, { value: input, suffix: rest, onComplete: setInput, onEnter: add })
        }
      />
      {rest && (
        <span class="tag-rest" data-testid="tag-completion">
          {rest} (tab)
        </span>
      )}
    </div>
  );
}
