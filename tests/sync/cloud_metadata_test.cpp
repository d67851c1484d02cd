#include "sync/cloud_metadata.h"

#include <gtest/gtest.h>

#include "core/rfc3339.h"

namespace quillet::sync {
namespace {

TEST(CloudMetadata, ReadsTheFormsAndWritesOnlyPresentStamps) {
  struct Case {
    const char* what;
    std::string text;
    bool reads;
    std::string written;
  };
  const Case cases[] = {
      {"minimal", R"({"version": 1, "lastDeviceSync": {}})", true,
       "{\n  \"version\": 1,\n  \"lastDeviceSync\": {}\n}"},
      {"null stamp and profiles, extra key",
       R"({"version": 2, "snippetsUpdatedAt": null, "templatesUpdatedAt": "t", "x": 1,
           "lastDeviceSync": {"d": "s"}, "profiles": null})",
       true,
       "{\n  \"version\": 2,\n  \"templatesUpdatedAt\": \"t\",\n  \"lastDeviceSync\": {\n    "
       "\"d\": \"s\"\n  }\n}"},
      {"profiles carried as read",
       R"({"version": 1, "lastDeviceSync": {}, "profiles": {"Work": {"a": [1]}}})", true,
       "{\n  \"version\": 1,\n  \"lastDeviceSync\": {},\n  \"profiles\": {\n    \"Work\": {\n     "
       " \"a\": [\n        1\n      ]\n    }\n  }\n}"},
      {"array form", R"([2, "a", null, null, null, null, null, null, {}, null])", true,
       "{\n  \"version\": 2,\n  \"snippetsUpdatedAt\": \"a\",\n  \"lastDeviceSync\": {}\n}"},
      {"content hashes, vault versions and deletions carried",
       R"({"version": 2, "lastDeviceSync": {},
           "vaultDeletions": {"k": {"updatedAt": "u", "deletedAt": "t"}},
           "vaultVersions": {"d1": 3}, "contentHashes": {"vault.json": "h"}})",
       true,
       "{\n  \"version\": 2,\n  \"lastDeviceSync\": {},\n  \"contentHashes\": {\n    "
       "\"vault.json\": \"h\"\n  },\n  \"vaultVersions\": {\n    \"d1\": 3\n  },\n  "
       "\"vaultDeletions\": {\n    \"k\": {\n      \"updatedAt\": \"u\",\n      "
       "\"deletedAt\": \"t\"\n    }\n  }\n}"},
      {"vault versions that do not read are none",
       R"({"version": 2, "lastDeviceSync": {}, "vaultVersions": {"d1": -1}})", true,
       "{\n  \"version\": 2,\n  \"lastDeviceSync\": {}\n}"},
      {"no lastDeviceSync", R"({"version": 2})", false, ""},
      {"negative version", R"({"version": -1, "lastDeviceSync": {}})", false, ""},
      {"stamp not a string", R"({"version": 2, "vaultUpdatedAt": 5, "lastDeviceSync": {}})", false,
       ""},
      {"short array", R"([2, {}])", false, ""},
      {"profiles not an object", R"({"version": 1, "lastDeviceSync": {}, "profiles": 3})", false,
       ""},
  };
  for (const Case& c : cases) {
    auto metadata = parse_metadata(c.text);
    ASSERT_EQ(metadata.ok(), c.reads) << c.what;
    if (!c.reads) continue;
    auto text = serialize_metadata(*metadata);
    ASSERT_TRUE(text) << c.what;
    EXPECT_EQ(*text, c.written) << c.what;
  }
}

TEST(CloudMetadata, StampsAreAddressedByFileType) {
  CloudSyncMetadata metadata = default_metadata();
  EXPECT_EQ(metadata.version, 2u);
  for (FileType type : sync_file_types()) {
    EXPECT_FALSE(metadata_stamp(metadata, type));
    set_metadata_stamp(metadata, type, std::string(file_type_name(type)));
  }
  EXPECT_EQ(metadata.genius_updated_at, "GeniusSnippets");
  EXPECT_EQ(metadata.vault_config_updated_at, "VaultConfig");
  EXPECT_EQ(metadata.templates_updated_at, "Templates");
  for (FileType type : sync_file_types()) {
    EXPECT_EQ(metadata_stamp(metadata, type), std::string(file_type_name(type)));
  }
}

// The vault versions go with the vault's writer: another device's pass
// that wrote only other files keeps the ones in the cloud.
TEST(CloudMetadata, TheVaultVersionsAreThoseOfThePassThatWroteTheVault) {
  CloudSyncMetadata read = default_metadata();
  read.vault_versions = {{"d1", 1}};
  CloudSyncMetadata fresh = read;
  fresh.vault_versions = {{"d1", 1}, {"d2", 1}};
  CloudSyncMetadata ours = read;
  ours.vault_versions = {{"d1", 2}};
  set_metadata_stamp(ours, FileType::Vault, "2026-03-14T08:00:01+00:00");
  std::set<FileType> contested;
  EXPECT_EQ(merge_for_upload(fresh, read, ours, {FileType::Snippets}, contested).vault_versions,
            fresh.vault_versions);
  EXPECT_EQ(merge_for_upload(fresh, read, ours, {FileType::Vault}, contested).vault_versions,
            ours.vault_versions);
}

// Deletions that either writer knows are kept, whichever files it wrote (the
// later of two of one entry), until they are old.
TEST(CloudMetadata, VaultDeletionsAreKeptFromBothWritersUntilTheyAreOld) {
  CloudSyncMetadata fresh = default_metadata();
  fresh.vault_deletions = {{"both", {"2026-03-14T08:00:00+00:00", "2026-03-14T08:00:02+00:00"}},
                           {"theirs", {"u", "2026-03-14T08:00:01+00:00"}}};
  CloudSyncMetadata ours = default_metadata();
  ours.vault_deletions = {{"both", {"2026-03-14T08:00:01+00:00", "2026-03-14T08:00:03+00:00"}},
                          {"ours", {"u", "2026-01-01T08:00:00+00:00"}},
                          {"bad", {"u", "yesterday"}}};
  std::set<FileType> contested;
  CloudSyncMetadata merged = merge_for_upload(fresh, default_metadata(), ours, {}, contested);
  EXPECT_EQ(merged.vault_deletions.size(), 4u);
  prune_vault_deletions(merged, *core::parse_rfc3339("2026-04-14T08:00:00+00:00"));
  const std::map<std::string, VaultDeletion> kept{
      {"both", {"2026-03-14T08:00:01+00:00", "2026-03-14T08:00:03+00:00"}},
      {"theirs", {"u", "2026-03-14T08:00:01+00:00"}}};
  EXPECT_EQ(merged.vault_deletions, kept);
}

}  // namespace
}  // namespace quillet::sync
