/*
 * Builds the parsed shortcut tables that the stores keep with their snapshots, and tells whether a
 * change needs a new table. The same_ tests compare the shortcut texts of two data roots, so other
 * edits can keep the table already parsed. Registration and the getters pass the same builders, so
 * a table holds the same content whichever way it was made.
 */
#include "keyboard/hook/shortcut_indexes.h"

namespace quillet::keyboard {
namespace {

CreateShortcut build_create(const storage::SnippetData& root) {
  return CreateShortcut{read_shortcut(root.settings.create_snippet_shortcut)};
}

bool same_create(const storage::SnippetData& next, const storage::SnippetData& replaced) {
  return next.settings.create_snippet_shortcut == replaced.settings.create_snippet_shortcut;
}

bool has_shortcut(const storage::PowerSnippet& p) {
  return !p.disabled && p.shortcut && !p.shortcut->empty();
}

// Each entry keeps the snippet's position in the full list, with skipped snippets counted: when
// the first of three is disabled, the table can start at position 1.
PowerShortcuts build_power(const storage::PowerSnippetData& root) {
  PowerShortcuts index;
  for (std::uint32_t i = 0; i < root.snippets.size(); ++i) {
    const storage::PowerSnippet& p = root.snippets[i];
    if (has_shortcut(p)) index.shortcuts.emplace_back(i, read_shortcut(*p.shortcut));
  }
  return index;
}

// Compares place by place because the table stores positions: a different count, or two different
// shortcuts swapped, needs a new table.
bool same_power(const storage::PowerSnippetData& next, const storage::PowerSnippetData& replaced) {
  if (next.snippets.size() != replaced.snippets.size()) return false;
  for (std::size_t i = 0; i < next.snippets.size(); ++i) {
    const storage::PowerSnippet& a = next.snippets[i];
    const storage::PowerSnippet& b = replaced.snippets[i];
    // The texts are read only when both snippets have one, so neither optional is dereferenced
    // while empty.
    if (has_shortcut(a) != has_shortcut(b) || (has_shortcut(a) && *a.shortcut != *b.shortcut)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void prepare_shortcut_indexes(storage::Storage& storage) {
  storage.unloaded_store<storage::SnippetsKind>().prepare_index<CreateShortcut>(build_create,
                                                                                same_create);
  storage.unloaded_store<storage::PowerSnippetsKind>().prepare_index<PowerShortcuts>(build_power,
                                                                                     same_power);
}

const CreateShortcut& create_shortcut(const storage::Storage::SnippetStore::Snapshot& snapshot) {
  return snapshot.index<CreateShortcut>(build_create);
}

const PowerShortcuts& power_shortcuts(
    const storage::Storage::PowerSnippetStore::Snapshot& snapshot) {
  return snapshot.index<PowerShortcuts>(build_power);
}

}  // namespace quillet::keyboard
