// The genius builder's keyboard and picks as a reducer: the form state and an
// event give the next state, the effects for the page to run and whether the
// key's default is to be suppressed. Effects: "close", "expand", "click" (the
// pick tone) and "auto-expand" (expand after a short delay).
//
// State: {fields, selections, active, prefix, armed}; `armed` is set when
// picking the last choice has scheduled the expansion.
import { acceptsInput } from './number-text.js';
import { choicesOf, emptySelections, fieldsOf, isComplete } from './form.js';

export const AUTO_EXPAND_MS = 50;

export function startForm(parsed) {
  const fields = fieldsOf(parsed);
  return { fields, selections: emptySelections(fields), active: 0, prefix: '', armed: false };
}

const result = (state, effects = [], prevent = false) => ({ state, effects, prevent });
const lastField = (state) => state.fields.length - 1;

// A new active field; the typed prefix always starts afresh.
export function activate(state, index) {
  const active = Math.max(0, Math.min(index, lastField(state)));
  return { ...state, active, prefix: '' };
}

export function pickChoice(state, field, choice) {
  const selections = state.selections.slice();
  selections[field] = choice;
  let next = { ...state, selections, prefix: '' };
  const effects = ['click'];
  if (field < lastField(state)) {
    next = activate(next, field + 1);
  } else if (isComplete(selections) && !state.armed) {
    next.armed = true;
    effects.push('auto-expand');
  }
  return result(next, effects);
}

// The choices of the field that a prefix narrows the dropdown to.
export function choicesMatching(field, prefix) {
  const lower = prefix.toLowerCase();
  return choicesOf(field)
    .map((choice, index) => ({ choice, index }))
    .filter(({ choice }) => String(choice.key).toLowerCase().startsWith(lower));
}

function typeKeyCharacter(state, character) {
  const field = state.fields[state.active];
  const candidate = state.prefix + character.toLowerCase();
  const choices = choicesOf(field);
  const exact = choices.findIndex((choice) => String(choice.key).toLowerCase() === candidate);
  if (exact >= 0) return pickChoice(state, state.active, exact);
  const starting = choicesMatching(field, candidate);
  if (starting.length === 1) return pickChoice(state, state.active, starting[0].index);
  if (starting.length > 1) return result({ ...state, prefix: candidate }, [], true);
  return result(state, [], true);
}

export function pressKey(state, { key, shift = false }) {
  const complete = isComplete(state.selections);
  const field = state.fields[state.active];
  // Taken, as every key that hides the window: one left to the webview comes
  // back to the hidden window, which drops it, and the view then passes over
  // the first key of the next showing.
  if (key === 'Escape') return result(state, ['close'], true);
  if (key === 'Enter') {
    if (complete) return result(state, ['expand'], true);
    if (field?.type === 'input' && state.active < lastField(state)) {
      return result(activate(state, state.active + 1), [], true);
    }
    return result(state);
  }
  if (key === 'Tab') {
    if (shift) return result(activate(state, state.active - 1), [], true);
    if (state.active >= lastField(state) && complete) return result(state, ['expand'], true);
    return result(activate(state, state.active + 1), [], true);
  }
  if (field?.type !== 'choice') return result(state);
  if (key === 'Backspace') return result({ ...state, prefix: state.prefix.slice(0, -1) }, [], true);
  if (/^[A-Za-z0-9]$/.test(key)) return typeKeyCharacter(state, key);
  return result(state);
}

// A change of an input field's box; a refused change keeps the old text.
export function changeInput(state, field, text) {
  if (!acceptsInput(state.fields[field]?.validation, text)) return { state, accepted: false };
  const selections = state.selections.slice();
  selections[field] = text;
  return { state: { ...state, selections }, accepted: true };
}
