// Tags of the entry lists and editors: counts for the tag bar, and the
// completion of a typed tag.

// [tag, count] pairs, most carried first; ties in the order the tags are first
// met walking the records and each record's tags in order.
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

// The tags of a comma-separated text: trimmed, empty pieces dropped.
export const splitTagText = (text) =>
  text
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');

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

// Every tag of the records once, ordered by character code.
export const tagCandidates = (records) => [...new Set(records.flatMap((record) => record.tags ?? []))].sort();

// The rest of the suggested tag for one typed tag: the first candidate that
// starts with the input and is not it (without regard to case) and that the
// entry does not carry yet (exact); '' for none.
export function singleTagCompletion(input, candidates, carried) {
  if (input === '') return '';
  const lower = input.toLowerCase();
  const found = candidates.find((tag) => {
    const candidate = tag.toLowerCase();
    return candidate.startsWith(lower) && candidate !== lower && !carried.includes(tag);
  });
  return found ? found.slice(input.length) : '';
}
