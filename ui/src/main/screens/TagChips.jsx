// An entry's tags as chips, each with a "×" button that takes it out; nothing
// when there are none. `chipClass` and `removeClass` give the editor's look.
export function TagChips({ tags, onChange, chipClass, removeClass }) {
  if (tags.length === 0) return null;
  return (
    <div class="tag-chips">
      {tags.map((tag) => (
        <span class={chipClass} key={tag}>
          {tag}
          <button
            type="button"
            class={removeClass}
            aria-label={`Remove tag ${tag}`}
            onClick={() => onChange(tags.filter((t) => t !== tag))}
          >
            ×
          </button>
        </span>
      ))}
    </div>
  );
}
