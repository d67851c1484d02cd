/*
 * Builds a migration whose check answers false and whose run, if called anyway, returns an error.
 */
#include "app/legacy_migration.h"

namespace quillet::app {

LegacyMigration no_legacy_migration() {
  return LegacyMigration{
      [] { return false; },
      []() -> core::Result<MigrationResult> { return core::Error("No profiles.json found"); }};
}

}  // namespace quillet::app
