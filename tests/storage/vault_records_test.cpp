/*
 * Checks how the vault's records are read from JSON text and written back. Each test gives a
 * literal or a fixture file to core::parse_record and compares the fields, the rewritten text or
 * the exact error message. Entries, their masked display form, the config and the arguments for
 * create and update are covered in turn. Because whole output strings are compared, key order,
 * explicit nulls and default values are all pinned.
 */
#include "storage/vault_records.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/json_write.h"

namespace quillet::storage {
namespace {

// The result is dereferenced without a check, so pass only JSON that is known to serialise.
// ordered_json keeps insertion order, which makes comparing whole strings meaningful.
std::string compact(const nlohmann::ordered_json& json) {
  return *core::to_compact(json);
}

// Leaves out username, website and both auto flags. The closing brace must stay the last
// character, because the first test cuts it off to append more keys.
constexpr std::string_view kMinimalEntry =
    R"({"id":"1","name":"Mail","abbreviation":"gm","password":"p","tags":["a"],)"
    R"("createdAt":"t1","updatedAt":"t2","useCount":3})";

TEST(VaultEntryRecord, OptionalKeysReadAsNoneAndAreWrittenAsNull) {
  // Dropping one character removes the closing brace, so the two null keys join the same object
  // and the appended text closes it again.
  const std::string with_nulls = std::string(kMinimalEntry.substr(0, kMinimalEntry.size() - 1)) +
                                 R"(,"username":null,"website":null})";
  for (std::string_view text : {kMinimalEntry, std::string_view(with_nulls)}) {
    const auto entry = core::parse_record<VaultEntry>(text);
    ASSERT_TRUE(entry.ok()) << entry.error().text();
    EXPECT_FALSE(entry->username.has_value());
    EXPECT_FALSE(entry->website.has_value());
    EXPECT_FALSE(entry->auto_insert_username);
    EXPECT_FALSE(entry->auto_submit);
    EXPECT_EQ(entry->password.text(), "p");
    EXPECT_EQ(compact(core::write_record(*entry)),
              R"({"id":"1","name":"Mail","abbreviation":"gm","username":null,"password":"p",)"
              R"("website":null,"tags":["a"],"createdAt":"t1","updatedAt":"t2","useCount":3,)"
              R"("auto_insert_username":false,"auto_submit":false})");
  }
}

TEST(VaultEntryRecord, ReadingErrors) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Each text breaks one rule: a required key is left out, a number stands where a string belongs,
  // or a negative count meets an unsigned field.
  const Case cases[] = {
      {R"({"id":"1","name":"Mail","abbreviation":"gm","tags":[],"createdAt":"t",)"
       R"("updatedAt":"t","useCount":0})",
       "missing field `password`"},
      {R"({"id":"1","name":"Mail","abbreviation":"gm","password":5,"tags":[],)"
       R"("createdAt":"t","updatedAt":"t","useCount":0})",
       "invalid type: integer `5`, expected a string"},
      {R"({"id":"1","name":"Mail","abbreviation":"gm","password":"p","tags":[],)"
       R"("createdAt":"t","updatedAt":"t","useCount":-1})",
       "invalid value: integer `-1`, expected u32"},
  };
  for (const auto& c : cases) {
    const auto entry = core::parse_record<VaultEntry>(c.text);
    ASSERT_FALSE(entry.ok()) << c.text;
    EXPECT_EQ(entry.error().text(), c.error);
  }
}

TEST(VaultEntryDisplayRecord, MasksEveryPasswordTheSameWay) {
  auto entry = *core::parse_record<VaultEntry>(kMinimalEntry);
  entry.username = "me@example.com";
  // One character and forty characters must give the same eight asterisks, so the preview does not
  // reveal the length of the password.
  for (const std::string& password : {std::string("x"), std::string(40, 'y')}) {
    entry.password = crypto::SecretBytes::from_text(password);
    const auto display = mask_vault_entry(entry);
    EXPECT_EQ(display.password_preview, "********");
    const std::string json = compact(core::write_record(display));
    EXPECT_EQ(json, R"({"id":"1","name":"Mail","abbreviation":"gm","username":"me@example.com",)"
                    R"("password_preview":"********","website":null,"tags":["a"],"createdAt":"t1",)"
                    R"("updatedAt":"t2","useCount":3,"auto_insert_username":false,)"
                    R"("auto_submit":false})");
    EXPECT_EQ(json.find(password == "x" ? "\"x\"" : password), std::string::npos);
  }
}

std::string fixture(const std::string& name) {
  // Binary mode keeps the line endings as stored, which the exact comparison needs. A file that
  // cannot be opened yields an empty string, and the caller asserts against that.
  std::ifstream in(std::string(QUILLET_FIXTURES) + "/vault/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VaultConfigRecord, FileTextRoundTrips) {
  const std::string text = fixture("vault_config.json");
  ASSERT_FALSE(text.empty());
  const auto config = core::parse_record<VaultConfig>(text);
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ(config->version, 1u);
  EXPECT_EQ(*core::to_file_text(core::write_record(*config)), text);
}

TEST(VaultConfigRecord, ArrayFormAndUnknownKeys) {
  // In the array form the values are matched by position: hash, salt, creation time, version.
  const auto from_array = core::parse_record<VaultConfig>(R"(["h","s","c",1])");
  ASSERT_TRUE(from_array.ok()) << from_array.error().text();
  EXPECT_EQ(*from_array, (VaultConfig{"h", "s", "c", 1}));

  const auto extra = core::parse_record<VaultConfig>(
      R"({"password_hash":"h","salt":"s","createdAt":"c","version":1,"note":{"x":[1]}})");
  ASSERT_TRUE(extra.ok()) << extra.error().text();
  EXPECT_EQ(*extra, (VaultConfig{"h", "s", "c", 1}));

  // Both createdAt and version are absent here; the error names the first of them.
  const auto missing = core::parse_record<VaultConfig>(R"({"password_hash":"h","salt":"s"})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "missing field `createdAt`");
}

TEST(VaultEntryArguments, CreateDefaultsAndUpdateTreatsNullAsAbsent) {
  const auto create = core::parse_record<VaultEntryCreate>(
      R"({"name":"n","abbreviation":"a","password":"p","tags":[],"username":null})");
  ASSERT_TRUE(create.ok()) << create.error().text();
  EXPECT_FALSE(create->username.has_value());
  EXPECT_FALSE(create->auto_submit);
  const auto no_password =
      core::parse_record<VaultEntryCreate>(R"({"name":"n","abbreviation":"a","tags":[]})");
  ASSERT_FALSE(no_password.ok());
  EXPECT_EQ(no_password.error().text(), "missing field `password`");

  // Null and absent both read as no value, but an empty string counts as given: the password is
  // present and empty.
  const auto update = core::parse_record<VaultEntryUpdate>(
      R"({"username":null,"password":"","auto_submit":true,"tags":null})");
  ASSERT_TRUE(update.ok()) << update.error().text();
  EXPECT_FALSE(update->username.has_value());
  EXPECT_FALSE(update->name.has_value());
  EXPECT_FALSE(update->tags.has_value());
  ASSERT_TRUE(update->password.has_value());
  EXPECT_TRUE(update->password->empty());
  EXPECT_EQ(update->auto_submit, true);
}

}  // namespace
}  // namespace quillet::storage
