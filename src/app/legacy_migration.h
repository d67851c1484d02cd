// The start-up step that converts data of the earlier per-profile layout into
// the single-user files, as setup sees it: whether there is something to
// migrate, and running the migration.
//
// `no_legacy_migration()` finds nothing to migrate; the profile migration
// plugs in its own `LegacyMigration`.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillet::app {

struct MigrationResult {
  // Every profile name listed, also those whose folder was missing.
  std::vector<std::string> profiles{};
  std::size_t snippets = 0;
  std::size_t genius_snippets = 0;
  std::size_t power_snippets = 0;
  std::size_t passwords = 0;
  std::size_t templates = 0;
  bool vault_migrated = false;
  // What was not carried over, each named with where it is kept: files that
  // could not be read, vaults of profiles whose vault did not become the one
  // in use.
  std::vector<std::string> left_behind{};
};

struct LegacyMigration {
  // True when a legacy profile list that names at least one profile is
  // present and readable; false skips the migration without a word.
  std::function<bool()> needed;
  std::function<core::Result<MigrationResult>()> migrate;
};

LegacyMigration no_legacy_migration();

}  // namespace quillet::app
