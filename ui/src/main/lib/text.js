// Plain text from the HTML of rich entries, and the one-line previews of the
// lists. The results are shown as text, never as markup.

const BLOCK_END = /<\/(p|div|li|h[1-6])>/gi;
const LINE_BREAK = /<br\s*\/?>/gi;
const ANY_TAG = /<[^>]+>/g;
const ENTITIES = [
  ['&nbsp;', ' '],
  ['&amp;', '&'],
  ['&lt;', '<'],
  ['&gt;', '>'],
  ['&quot;', '"'],
  ['&#39;', "'"],
];

export function htmlToPlainText(html) {
  if (!html) return '';
  if (!/<[^>]+>/.test(html)) return html;
  let text = html.replace(BLOCK_END, '\n').replace(LINE_BREAK, '\n').replace(ANY_TAG, '');
  for (const [entity, character] of ENTITIES) text = text.split(entity).join(character);
  return text.replace(/\n{3,}/g, '\n\n').trim();
}

export function contentPreview(text, limit = 100) {
  const flat = htmlToPlainText(text).replace(/\s+/g, ' ');
  const characters = [...flat];
  return characters.length <= limit ? flat : `${characters.slice(0, limit).join('')}...`;
}
