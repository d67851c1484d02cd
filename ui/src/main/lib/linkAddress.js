// The address a link typed in the rich editor's link field stands for. An
// address with a scheme stays as typed; one without is a web address
// ("example.com/page" becomes "https://example.com/page", "//host/x"
// "https://host/x"), or a mail address when it looks like one: a link never
// points at a place relative to the page it is pasted into.
const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const MAIL = /^[^\s@/]+@[^\s@/]+\.[^\s@/]+$/;

export function linkAddress(typed) {
  const text = String(typed ?? '').trim();
  if (text === '' || SCHEME.test(text)) return text;
  if (text.startsWith('//')) return `https:${text}`;
  if (MAIL.test(text)) return `mailto:${text}`;
  return `https://${text}`;
}
