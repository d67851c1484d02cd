// The power editor's steps: new steps and browser actions with their start
// values, the number fields' reading, what a step shows on its chip, and which
// steps are saved.
import { trimAbbreviation } from './abbreviation.js';
import { shortLocalId } from './localId.js';

export function newElement(type) {
  switch (type) {
    case 'text':
      return { type, content: '' };
    case 'launch':
      return { type, path: '', args: '' };
    case 'browser':
      return { type, config: { start_url: '', headless: false, actions: [], close_after: true } };
    default:
      return { type };
  }
}

export const newItem = (element) => ({ id: shortLocalId(), element });

// The browser actions offered, in the chooser's order: label, kind, fields
// with their start values.
export const ACTION_KINDS = [
  ['Click Element', 'click', { selector: '' }],
  ['Type Text', 'type', { selector: '', text: '' }],
  ['Wait For Element', 'wait_for', { selector: '', timeout_ms: 5000 }],
  ['Press Key', 'press', { key: 'Enter' }],
  ['Delay', 'delay', { ms: 1000 }],
  ['Navigate', 'navigate', { url: '' }],
  ['Get Text', 'get_text', { selector: '', store_as: '' }],
  ['Screenshot', 'screenshot', {}],
  ['Select Option', 'select', { selector: '', value: '' }],
  ['Check/Uncheck', 'check', { selector: '', checked: true }],
  ['Clear Field', 'clear', { selector: '' }],
  ['Scroll To', 'scroll_to', { selector: '' }],
  ['Hover', 'hover', { selector: '' }],
  ['Focus', 'focus', { selector: '' }],
  ['Run Script', 'script', { code: '' }],
];

export function newAction(kind) {
  const entry = ACTION_KINDS.find(([, name]) => name === kind);
  return { action: kind, ...entry[2] };
}

// The number fields and the value each takes when nothing usable is typed.
export const NUMBER_START = { timeout_ms: 5000, ms: 1000 };

// A number field's value from the typed text: the whole number at its start
// (sign and digits); the start value when there is none, or when it is not a
// positive whole number the records can hold.
export function readWholeNumber(text, start) {
  const match = /^\s*([+-]?\d+)/.exec(String(text));
  if (!match) return start;
  const number = Number(match[1]);
  return Number.isSafeInteger(number) && number > 0 ? number : start;
}

const blank = (text) => String(text ?? '').trim() === '';

// Whether a step is worth saving.
export function isFilled(element) {
  switch (element.type) {
    case 'text':
      return !blank(element.content);
    case 'launch':
      return !blank(element.path);
    case 'browser':
      return !blank(element.config?.start_url);
    case 'tab':
    case 'enter':
      return true;
    default:
      return false;
  }
}

export const savedElements = (items) => items.map((item) => item.element).filter(isFilled);

// The chip of a step: its icon (named: "text", "secret", "tab", "enter",
// "launch", "browser", or none), its label, and whether the label is the
// step's empty-state text (shown in italics).
export function chipOf(element) {
  switch (element.type) {
    case 'text':
      if (element.secret) return { icon: 'secret', label: '••••••', empty: false };
      return element.content
        ? { icon: 'text', label: element.content, empty: false }
        : { icon: 'text', label: 'Empty Text', empty: true };
    case 'tab':
      return { icon: 'tab', label: 'Tab', empty: false };
    case 'enter':
      return { icon: 'enter', label: 'Enter', empty: false };
    case 'launch': {
      if (!element.path) return { icon: 'launch', label: 'Launch App', empty: true };
      const last = element.path.split(/[/\\]/).pop();
      return { icon: 'launch', label: last || element.path, empty: false };
    }
    case 'browser': {
      const url = element.config?.start_url ?? '';
      if (!url) return { icon: 'browser', label: 'Browser Automation', empty: true };
      return { icon: 'browser', label: hostOf(url), empty: false };
    }
    default:
      return { icon: null, label: element.type, empty: false };
  }
}

function hostOf(url) {
  try {
    const host = new URL(url).hostname;
    if (host) return host;
  } catch {}
  return [...url].slice(0, 20).join('');
}

// What the create and update commands get.
export function powerPayload({ mode, abbreviation, title, shortcut, items, tags }) {
  return {
    abbreviation: mode === 'abbreviation' ? trimAbbreviation(abbreviation) : '',
    title: title.trim() || null,
    shortcut: mode === 'shortcut' ? shortcut.trim() : null,
    elements: savedElements(items),
    tags,
  };
}
