// An entry's tags as chips, each with a "×" button that takes it out; nothing
// when there are none. `chipClass` and `removeClass` give the editor's look.
import { X } from 'lucide-preact';
import { IconButton } from '../components/IconButton.jsx';

export function TagChips({ tags, onChange, chipClass, removeClass }) {
  if (tags.length === 0) return null;
  return (
    <div class="tag-chips">
      {tags.map((tag) => (
        <span class={chipClass} key={tag}>
          {tag}
          <IconButton
            icon={X}
            size={12}
            class={removeClass === 'icon-button' ? 'chip-remove' : `${removeClass} chip-remove`}
            label={`Remove tag ${tag}`}
            onClick={() => onChange(tags.filter((t) => t !== tag))}
          />
        </span>
      ))}
    </div>
  );
}
