#include "sync/cloud_metadata.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillet::sync
