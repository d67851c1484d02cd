// The e-mail addresses used to sign in, newest first, kept in the page's local
// storage; the suggestions and inline completion of the sign-in field; which
// sign-in errors look like a network problem; and the sign-in errors as the
// screen says them.

export const HISTORY_KEY = 'quillet-email-history';
export const HISTORY_LENGTH = 5;

export function readHistory(storage) {
  try {
    const list = JSON.parse(storage.getItem(HISTORY_KEY) ?? '[]');
    return Array.isArray(list) ? list.filter((entry) => typeof entry === 'string') : [];
  } catch {
    return [];
  }
}

export function rememberEmail(storage, email) {
  const trimmed = email.trim();
  const lower = trimmed.toLowerCase();
  const list = [trimmed, ...readHistory(storage).filter((entry) => entry.toLowerCase() !== lower)]
    .slice(0, HISTORY_LENGTH);
  try {
    storage.setItem(HISTORY_KEY, JSON.stringify(list));
  } catch {
    // A full or blocked storage only loses the history.
  }
  return list;
}

export function emailSuggestions(history, text) {
  if (history.length === 0) return [];
  const typed = text.trim().toLowerCase();
  if (typed === '') return history;
  return history.filter((entry) => {
    const lower = entry.toLowerCase();
    return lower.startsWith(typed) && lower !== typed;
  });
}

// The grey rest of the first suggestion behind the typed text, or ''.
export function inlineCompletion(history, text) {
  if (text.trim() === '') return '';
  const [first] = emailSuggestions(history, text);
  return first ? first.slice(text.length) : '';
}

const NETWORK_WORDS = [
  'connect',
  'network',
  'timeout',
  'refused',
  'could not',
  'failed to fetch',
  'failed to send',
  'no internet',
  'unreachable',
];

export function looksLikeNetworkError(text) {
  const lower = String(text ?? '').toLowerCase();
  return NETWORK_WORDS.some((word) => lower.includes(word));
}

export const CUT_SHORT =
  "The sign-in was cut short: the service's answer did not arrive whole. Check your connection and try again.";

// A sign-in error in plain words: an answer of the service that broke off or
// could not be read is said as such, without the reader's own text; any
// other error as it came.
export function signInErrorText(text) {
  return String(text ?? '').startsWith('Failed to parse response: ') ? CUT_SHORT : text;
}
