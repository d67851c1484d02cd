// The one-line preview of a match's text in the popup: white space folded,
// HTML reduced to its text, cut to `limit` characters with "...".

const TAG = /<[^>]+>/;

function foldAndCut(text, limit) {
  const folded = text.replace(/\s+/g, ' ').trim();
  const characters = [...folded];
  return characters.length > limit ? `${characters.slice(0, limit).join('')}...` : folded;
}

export function matchPreview(text, limit = 50) {
  if (!text) return '';
  if (!TAG.test(text)) return foldAndCut(text, limit);
  const plain = text
    .replace(/<\/(p|div)>/gi, ' ')
    .replace(/<br\s*\/?>/gi, ' ')
    .replace(/<[^>]+>/g, '')
    .replace(/&nbsp;/g, ' ')
    .replace(/&amp;/g, '&')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>');
  return foldAndCut(plain, limit);
}
