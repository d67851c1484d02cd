// The shortcuts the hook tests on key presses, read once per published
// snapshot: the create-snippet shortcut of the settings, and the shortcuts of
// the enabled power snippets in store order. `prepare_shortcut_indexes`
// registers both with their stores, so that each snapshot carries them from
// its publication on (carried over when a change left them as they were) and
// the hook only reads them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "keyboard/hook/key_names.h"
#include "storage/storage.h"

namespace quillet::keyboard {

struct CreateShortcut {
  Shortcut shortcut;
};

struct PowerShortcuts {
  // Enabled power snippets with a shortcut: position in the list, shortcut.
  std::vector<std::pair<std::uint32_t, Shortcut>> shortcuts;
};

// Registers both with their stores; loads no store.
void prepare_shortcut_indexes(storage::Storage& storage);

// The snapshot's shortcuts (built here when the snapshot was not published
// by a prepared store).
const CreateShortcut& create_shortcut(const storage::Storage::SnippetStore::Snapshot& snapshot);
const PowerShortcuts& power_shortcuts(
    const storage::Storage::PowerSnippetStore::Snapshot& snapshot);

}  // namespace quillet::keyboard
