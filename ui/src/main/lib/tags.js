// Tags of entry records: the tag bar's counts, the tag filter, and the
// completion offered while a tag, or a comma-separated list of tags, is typed.

// [tag, count] pairs, most used first; ties keep the order the tags were met.
export function tagCounts(records) {
  const counts = new Map();
  for (const record of records) {
    for (const tag of record.tags ?? []) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1]);
}

// The tags whose every carrier is disabled.
export function allDisabledTags(records) {
  const enabled = new Set();
  const all = new Set();
  for (const record of records) {
    for (const tag of record.tags ?? []) {
      all.add(tag);
      if (!record.disabled) enabled.add(tag);
    }
  }
  return new Set([...all].filter((tag) => !enabled.has(tag)));
}

// The filter with the tag added, or taken out when it was there.
export const toggleTag = (filter, tag) => (filter.includes(tag) ? filter.filter((t) => t !== tag) : [...filter, tag]);

// Whether the record carries at least one filter tag (any record does when
// the filter is empty).
export const carriesAnyTag = (record, filter) =>
  filter.length === 0 || (record.tags ?? []).some((tag) => filter.includes(tag));

// Records carrying at least one filter tag (all when the filter is empty).
export const withAnyTag = (records, filter) =>
  filter.length === 0 ? records : records.filter((record) => carriesAnyTag(record, filter));

// Every tag of the records once, sorted by character code.
export function allTags(records) {
  const tags = new Set();
  for (const record of records) for (const tag of record.tags ?? []) tags.add(tag);
  return [...tags].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

// The rest of the first candidate that starts with the input (case-insensitive),
// is not the input itself and not already taken; empty when there is none.
export function tagCompletion(input, candidates, taken) {
  if (!input) return '';
  const typed = input.toLowerCase();
  const found = candidates.find(
    (tag) => tag.toLowerCase().startsWith(typed) && tag.toLowerCase() !== typed && !taken.includes(tag),
  );
  return found ? found.slice(input.length) : '';
}

// The rest of the suggested tag for a comma-separated text: the first tag (in
// the given order) that starts with the last piece, is not that piece and is
// not one of the earlier pieces, compared without regard to case; '' for none.
export function commaTagCompletion(text, tags) {
  const pieces = text.split(',');
  const prefix = pieces[pieces.length - 1].trimStart();
  if (prefix === '') return '';
  const lower = prefix.toLowerCase();
  const earlier = new Set(pieces.slice(0, -1).map((piece) => piece.trim().toLowerCase()));
  const found = tags.find((tag) => {
    const candidate = tag.toLowerCase();
    return candidate.startsWith(lower) && candidate !== lower && !earlier.has(candidate);
  });
  return found ? found.slice(prefix.length) : '';
}

// A comma-separated tags text as a list: pieces trimmed, empty ones dropped.
export const splitTags = (text) =>
  text
    .split(',')
    .map((tag) => tag.trim())
    .filter(Boolean);

// Whether a record's name, abbreviation, user name (when `withUsername`) or
// one of its tags contains the query, case-insensitive; all match an empty query.
export function matchesQuery(record, query, withUsername = false) {
  if (!query) return true;
  const q = query.toLowerCase();
  const has = (text) => typeof text === 'string' && text.toLowerCase().includes(q);
  return (
    has(record.name) ||
    has(record.abbreviation) ||
    (withUsername && has(record.username)) ||
    (record.tags ?? []).some(has)
  );
}
