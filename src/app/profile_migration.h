// The conversion of the earlier per-profile layout ("profiles.json" listing
// the profiles, one folder of data files each under "profiles") into the
// single set of data files in the data folder, run once at start-up.
//
// The entries of every listed profile are merged by id into the five entry
// files (the copy with the later `updatedAt` text wins, the first met on a
// tie). A profile's file is read as older releases wrote it too: the record
// fields they did not write (`tags`, `useCount`) and the settings of
// snippets.json take their defaults (such a file gives no settings to the
// run). Entry files already in the data folder take part as the first
// source, so a run that stopped half-way and runs again at the next start
// keeps what the user changed meanwhile, with their settings and owner id;
// one that does not parse is moved aside, never overwritten. The current profile's vault is copied (or, when it has none,
// the first profile's that has one) unless the data folder already holds a
// vault. The profiles' deletion lists become tombstones of every entry file,
// dated at the migration, merged into tombstones.json, except for the ids of
// the entries the migration kept. The "profiles" folder is renamed aside
// ("profiles.migrated-<UTC stamp>"), never deleted; what was not carried over
// (files that still do not read, the vaults of other profiles) is named in
// the result and in the log, with that folder. Then profiles.json and the
// sync cache are removed. Diagnostics go to standard error as "[Migration] "
// lines.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/legacy_migration.h"
#include "core/clock.h"
#include "core/result.h"

namespace quillet::app {

std::filesystem::path profiles_json_path(const std::filesystem::path& data_dir);
std::filesystem::path profile_dir(const std::filesystem::path& data_dir, std::string_view name);

// Whether `a` sorts after `b`, byte by byte from the left (a text that begins
// with the other sorts after it).
bool updated_at_is_newer(std::string_view a, std::string_view b);

// Fails with "No profiles.json found", "Failed to read profiles.json: ",
// "Failed to parse profiles.json: ", "No profiles to migrate", or the text of
// the step that failed; what was written before a failure stays.
core::Result<MigrationResult> migrate_profiles(const std::filesystem::path& data_dir,
                                               core::Clock& clock);

// The migration as setup runs it: needed when profiles.json names a profile.
LegacyMigration profile_migration(std::filesystem::path data_dir, core::Clock& clock);

}  // namespace quillet::app
