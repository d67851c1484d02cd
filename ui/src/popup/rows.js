// How the popup shows a match and what its row menu does with it, by the
// match's kind.
import { matchPreview } from './match-preview.js';

export const KINDS = ['text', 'genius', 'power', 'vault', 'unprotected_password', 'template'];

// The kind that Disable and Delete act on: an unknown or missing type is a snippet.
export function kindOf(match) {
  return KINDS.includes(match?.type) ? match.type : 'text';
}

// Per kind: the Disable call (none where it is not offered), the Delete call
// and the event that tells the main window to reload the list.
const ACTIONS = {
  text: {
    disable: (id) => ['bulk_toggle_disabled_snippets', { ids: [id] }],
    remove: (id) => ['delete_snippet', { id }],
    refresh: 'refresh-snippets',
  },
  genius: {
    disable: (id) => ['bulk_toggle_disabled_genius', { ids: [id] }],
    remove: (id) => ['delete_genius_snippet', { id }],
    refresh: 'refresh-genius-snippets',
  },
  power: {
    disable: (id) => ['bulk_toggle_disabled_power', { ids: [id] }],
    remove: (id) => ['delete_power_snippet', { id }],
    refresh: 'refresh-power-snippets',
  },
  template: {
    disable: (id) => ['update_template', { id, template: { disabled: true } }],
    remove: (id) => ['delete_template', { id }],
    refresh: 'refresh-templates',
  },
  unprotected_password: {
    disable: (id) => ['update_unprotected_password', { id, data: { disabled: true } }],
    remove: (id) => ['delete_unprotected_password', { id }],
    refresh: 'refresh-vault',
  },
  vault: {
    disable: null,
    remove: (id) => ['vault_delete_entry', { id }],
    refresh: 'refresh-vault',
  },
};

export function rowActions(match) {
  return ACTIONS[kindOf(match)];
}

export function offersDisable(match) {
  return rowActions(match).disable !== null;
}

// The mark before the name and the colour of the row's accents: "genius" for
// a genius match and any other non-template match with template text.
export function rowAccent(match) {
  if (match.type === 'vault') return 'vault';
  if (match.type === 'template') return 'template';
  if (match.type === 'genius' || match.template) return 'genius';
  return 'plain';
}

export function displayName(match) {
  return match.title || match.name || match.abbreviation || '';
}

export function secondLine(match) {
  if (match.type === 'vault') return `User: ${match.username || '********'}`;
  return matchPreview(match.content || match.template || '');
}

// The edit event's payload: the type passed on as it is, "text" when missing.
export function editPayload(match) {
  return { id: match.id, type: match.type || 'text' };
}
