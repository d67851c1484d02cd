// The three entry lists differ only in these texts and commands.

const commands = (suffix) => ({
  toggle: `bulk_toggle_disabled_${suffix}`,
  delete: `bulk_delete_${suffix}`,
  addTags: `bulk_add_tags_${suffix}`,
  removeTags: `bulk_remove_tags_${suffix}`,
  disableByTag: `bulk_set_${suffix}_disabled_by_tag`,
  enableOnly: `bulk_enable_only_${suffix}_with_tag`,
  enableAll: `bulk_enable_all_${suffix}`,
  restore: `bulk_restore_${suffix}`,
});

export const LIST_KINDS = {
  snippets: {
    kind: 'snippet',
    noun: 'snippet',
    file: 'snippets.json',
    rowsLabel: 'Snippets',
    search: 'Search snippets...',
    empty: (search) => (search ? 'No matching snippets' : 'No snippets yet'),
    confirmOne: 'Delete this snippet?',
    deleteTitle: 'Delete Snippets?',
    newLabel: '+ New Snippet',
    accent: 'blue',
    commands: commands('snippets'),
  },
  genius: {
    kind: 'genius',
    noun: 'genius snippet',
    file: 'genius_snippets.json',
    rowsLabel: 'Genius snippets',
    search: 'Search genius snippets...',
    load: 'get_all_genius_snippets',
    loadFailed: 'Failed to load genius snippets:',
    empty: (search, total) => (total === 0 ? 'No genius snippets yet. Create one!' : 'No matches found'),
    confirmOne: 'Delete this genius snippet?',
    deleteTitle: 'Delete Genius Snippets?',
    newLabel: 'New Genius Snippet',
    accent: 'yellow',
    commands: commands('genius'),
  },
  power: {
    kind: 'power',
    noun: 'power snippet',
    file: 'power_snippets.json',
    rowsLabel: 'Power snippets',
    search: 'Search power snippets...',
    load: 'get_all_power_snippets',
    loadFailed: 'Failed to load power snippets:',
    empty: (search, total) => (total === 0 ? 'No power snippets yet. Create one!' : 'No matches found'),
    confirmOne: 'Delete this power snippet?',
    deleteTitle: 'Delete Power Snippets?',
    newLabel: 'New Power Snippet',
    accent: 'orange',
    commands: commands('power'),
  },
};

// "3 genius snippets", "1 snippet".
export const counted = (n, noun) => `${n} ${noun}${n === 1 ? '' : 's'}`;

export const undoDescriptions = {
  toggle: (n, noun) => `Toggled ${counted(n, noun)}`,
  delete: (n, noun) => `Deleted ${counted(n, noun)}`,
  addTags: (n, noun) => `Added tags to ${counted(n, noun)}`,
  removeTags: (n, noun) => `Removed tags from ${counted(n, noun)}`,
};
