// The main window's view state and its rules: the current tab, the vault
// view, the new-entry flags, the selections held by the frame, the content
// handed to a new snippet, and the counters that rebuild a list.

export const KINDS = ['snippet', 'genius', 'power', 'template', 'password', 'vault'];
const TAB_KIND = {
  snippets: 'snippet',
  genius: 'genius',
  power: 'power',
  templates: 'template',
  vault: 'password',
};
const noFlags = Object.fromEntries(KINDS.map((kind) => [kind, false]));
const noSelection = Object.fromEntries(KINDS.map((kind) => [kind, null]));

export const initialView = Object.freeze({
  tab: 'snippets',
  vaultView: 'unprotected',
  isNew: noFlags,
  // Selected ids by kind (genius and power hold whole records).
  selected: noSelection,
  initialSnippetContent: '',
  captureCounter: 0,
  lists: { snippets: 0, genius: 0, power: 0, templates: 0 },
});

const keepOnly = (map, kinds, empty) =>
  Object.fromEntries(Object.entries(map).map(([kind, value]) => [kind, kinds.includes(kind) ? value : empty]));

// A tab change: every other kind loses its selection and new flag ("settings"
// and "about" clear every kind); the vault tab returns to the password list.
export function changeTab(view, tab) {
  const kept = TAB_KIND[tab] && tab !== 'vault' ? [TAB_KIND[tab]] : [];
  const next = {
    ...view,
    tab,
    isNew: keepOnly(view.isNew, kept, false),
    selected: keepOnly(view.selected, kept, null),
  };
  if (tab === 'vault') next.vaultView = 'unprotected';
  return next;
}

// Selects an entry of a kind (an id, or a record for genius and power).
export function select(view, kind, entry) {
  return {
    ...view,
    selected: { ...view.selected, [kind]: entry },
    isNew: { ...view.isNew, [kind]: false },
  };
}

// Opens the empty editor of a kind.
export function startNew(view, kind) {
  return {
    ...view,
    selected: { ...view.selected, [kind]: null },
    isNew: { ...view.isNew, [kind]: true },
  };
}

// Closes the editor of a kind.
export function closeEditor(view, kind) {
  const next = select(view, kind, null);
  return kind === 'snippet' ? { ...next, initialSnippetContent: '' } : next;
}

export function openSnippetCreator(view, content) {
  return {
    ...startNew(changeTab(view, 'snippets'), 'snippet'),
    initialSnippetContent: typeof content === 'string' ? content : '',
  };
}

export function openTemplateCreator(view) {
  return { ...startNew(changeTab(view, 'templates'), 'template'), captureCounter: view.captureCounter + 1 };
}

export function rebuildList(view, ...lists) {
  const counters = { ...view.lists };
  for (const list of lists) counters[list] += 1;
  return { ...view, lists: counters };
}

export function setVaultView(view, vaultView) {
  const kind = vaultView === 'protected' ? 'password' : 'vault';
  return { ...select(view, kind, null), vaultView };
}

// "edit-snippet-from-popup": the tab and selection for the entry's type, and
// what has to be fetched or refreshed ("genius" and "power" records are
// fetched by the caller, then selected).
export function editFromPopup(view, { id, type }) {
  switch (type) {
    case 'genius':
      return { view: { ...view, tab: 'genius' }, fetch: 'get_genius_snippet' };
    case 'power':
      return { view: { ...view, tab: 'power' }, fetch: 'get_power_snippet' };
    case 'vault':
      return { view: { ...view, tab: 'vault' }, refreshVault: true };
    case 'unprotected_password':
      return {
        view: select({ ...view, tab: 'vault', vaultView: 'unprotected' }, 'password', id),
        reloadPasswords: true,
      };
    case 'template':
      return { view: select({ ...view, tab: 'templates' }, 'template', id) };
    default:
      return { view: select({ ...view, tab: 'snippets' }, 'snippet', id) };
  }
}

// The placeholder's line for the current view.
export function placeholderLine(view, vaultUnlocked) {
  switch (view.tab) {
    case 'settings':
      return 'Configure your preferences';
    case 'genius':
      return 'Select a genius snippet or create a new one';
    case 'power':
      return 'Select a power snippet or create a new one';
    case 'templates':
      return 'Select a template or create a new one';
    case 'vault':
      if (view.vaultView === 'unprotected') return 'Select a password or create a new one';
      return vaultUnlocked
        ? 'Select a protected password or create a new one'
        : 'Unlock the vault to access protected passwords';
    default:
      return 'Select a snippet or create a new one';
  }
}

// The help card under the placeholder: [heading, text]. `typing` says
// whether this run sees what the user types (not under --loopback-ui);
// `settings` are the user's settings.
export function helpCard(view, { typing = true, settings = {} } = {}) {
  switch (view.tab) {
    case 'genius':
      return ['Genius Snippets', 'Genius snippets open a builder modal when triggered. Use (key: value/ key2: value2) for choice groups.'];
    case 'power':
      return ['Power Snippets', 'Power snippets combine text with keypresses (Tab, Enter). Perfect for login forms: username → Tab → password → Enter.'];
    case 'templates':
      return [
        'Clipboard Templates',
        'Copy formatted content in any application, then capture it in a new template. Type the abbreviation anywhere to paste it with its formatting.',
      ];
    case 'vault':
      return view.vaultView === 'unprotected'
        ? ['Passwords', 'Store passwords that sync across devices. Type the abbreviation anywhere to expand. Note: these passwords are not encrypted.']
        : ['Protected Vault', 'Store passwords securely with AES-256 encryption. Type the abbreviation anywhere to expand (only when vault is unlocked).'];
    default:
      if (!typing) {
        return [
          'Flowfill Off',
          'This run shows its pages without a desktop (--loopback-ui), so it sees no typing: snippets do not expand and the Flowfill popup does not appear.',
        ];
      }
      if (settings.showIntelliSense === false) {
        return ['Flowfill Off', 'The Flowfill popup is switched off in the settings. Snippets still expand when you type their abbreviation.'];
      }
      return ['Flowfill Active', 'The Flowfill popup will appear anywhere on your screen when you type text matching a snippet abbreviation.'];
  }
}

// The kind of entry the current tab edits (the vault tab's by its view), or
// null for the settings and about tabs.
export function tabKind(view) {
  if (view.tab === 'vault') return view.vaultView === 'protected' ? 'vault' : 'password';
  return TAB_KIND[view.tab] ?? null;
}

// What the editor pane is given to show, as a text to compare: the kind and
// its entry's id, or a new entry with the content it starts from; null when
// there is none.
export function editorTarget(view) {
  const kind = tabKind(view);
  if (!kind) return null;
  if (view.isNew[kind]) {
    const start = kind === 'snippet' ? view.initialSnippetContent : kind === 'template' ? view.captureCounter : null;
    return JSON.stringify([kind, 'new', start]);
  }
  const selected = view.selected[kind];
  if (!selected) return null;
  return JSON.stringify([kind, typeof selected === 'object' ? selected.id : selected]);
}

// Whether the power tab is offered.
export const showsPowerTab = (settings) => Boolean(settings.powerUserEnabled && settings.powerSnippetsEnabled);
