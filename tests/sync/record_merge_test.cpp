/*
 * Tests the merge of a local and a cloud copy of one data file, the removal of deleted records,
 * the newest stamp of a file and the reading of a file from disk. The merge and stamp cases are
 * tables run by one loop, and a failure prints the row's label. Inputs are compact JSON from
 * templates_file or inline text, while results are read back by names_in, which expects the spaced
 * JSON that the calls under test write. Stamps are expected to order as plain text, so short ones
 * such as "s" and "t" serve as well as full dates.
 */
#include "sync/record_merge.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quillet::sync {
namespace {

// A templates.json with the given (id, updatedAt, name) entries.
struct Entry {
  std::string id;
  std::string updated_at;
  // Tells the copies of one id apart in a result, since the tests read back names and not ids.
  std::string name = "n";
};

// Values go in unescaped, so they must hold no quote or backslash. Without an owner the ownerId
// key is left out altogether, which is not the same input as an empty one.
std::string templates_file(const std::vector<Entry>& entries,
                           std::optional<std::string> owner = std::nullopt) {
  std::string list;
  for (const Entry& e : entries) {
    if (!list.empty()) list += ",";
    // Doubled braces are fmt's way to write literal ones. The name is passed before the stamp,
    // unlike the order of Entry's fields.
    list += fmt::format(
        R"({{"id":"{}","name":"{}","abbreviation":"x","tags":[],"createdAt":"c","updatedAt":"{}"}})",
        e.id, e.name, e.updated_at);
  }
  std::string text = "{\"templates\":[" + list + "]";
  if (owner) text += ",\"ownerId\":\"" + *owner + "\"";
  return text + "}";
}

// Returns the names in file order. The key is matched with a space after its colon, so the compact
// text of templates_file yields no names, and a test that expects some also proves that the file
// was written anew.
std::vector<std::string> names_in(std::string_view data) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while ((at = data.find("\"name\": \"", at)) != std::string_view::npos) {
    // The searched text is 9 characters long, so this lands on the first character of the value,
    // and the next search goes on from there.
    at += 9;
    names.emplace_back(data.substr(at, data.find('"', at) - at));
  }
  return names;
}

// A conflict is an id that both sides hold and that survives, even when the copies are identical.
// The other two counts are for surviving ids that one side alone holds, and dropped records count
// nowhere.
TEST(RecordMerge, KeepsTheNewerEntryPerIdAndLeavesOutTombstoned) {
  struct Case {
    const char* what;
    std::vector<Entry> local;
    std::vector<Entry> cloud;
    // Deletion times by record id, one set for each side. Either set can drop a record of either
    // side.
    TombstoneTimes local_ids;
    TombstoneTimes cloud_ids;
    // Compared in order, so each row also fixes the order of the merged list.
    std::vector<std::string> names;
    std::uint64_t from_local, from_cloud, conflicts;
  };
  const std::string s = "2025-01-01T00:00:00+00:00";
  // Equal to s for 19 characters, then "." meets "+". As "." has the higher character code, this
  // stamp is the greater one as text, and it is also the later moment.
  const std::string s_frac = "2025-01-01T00:00:00.123+00:00";
  // A deletion drops a record whose stamp equals its own: with {"a", s} in a set, a record stamped
  // s goes and one stamped s_frac stays. In the row on order, b is only local, c only in the cloud
  // and a in both, which gives B, A, C and a count of 1 for each.
  const Case cases[] = {
      {"identical copies",
       {{"a", s, "A"}, {"b", s, "B"}},
       {{"a", s, "A"}, {"b", s, "B"}},
       {},
       {},
       {"A", "B"},
       0,
       0,
       2},
      {"equal stamps keep local",
       {{"a", s, "mine"}},
       {{"a", s, "theirs"}},
       {},
       {},
       {"mine"},
       0,
       0,
       1},
      {"fraction sorts after none",
       {{"a", s, "mine"}},
       {{"a", s_frac, "theirs"}},
       {},
       {},
       {"theirs"},
       0,
       0,
       1},
      {"local order, then cloud-only",
       {{"b", s, "B"}, {"a", s, "A"}},
       {{"c", s, "C"}, {"a", s, "A"}},
       {},
       {},
       {"B", "A", "C"},
       1,
       1,
       1},
      {"cloud-only in local set dropped", {}, {{"a", s, "A"}}, {{"a", s}}, {}, {}, 0, 0, 0},
      {"both sides, only cloud set", {{"a", s, "A"}}, {{"a", s, "A"}}, {}, {{"a", s}}, {}, 0, 0, 0},
      {"restored after its deletion lives",
       {{"a", s_frac, "restored"}},
       {},
       {},
       {{"a", s}},
       {"restored"},
       1,
       0,
       0},
      {"edited elsewhere after the deletion lives",
       {},
       {{"a", s_frac, "edited"}},
       {{"a", s}},
       {},
       {"edited"},
       0,
       1,
       0},
      {"the later of both sides decides",
       {{"a", s, "old"}},
       {{"a", s_frac, "edited"}},
       {{"a", s}},
       {},
       {"edited"},
       0,
       0,
       1},
      {"duplicate local id keeps later",
       {{"a", s, "first"}, {"a", s, "second"}},
       {},
       {},
       {},
       {"second"},
       1,
       0,
       0},
  };
  for (const Case& c : cases) {
    auto merged = merge_records(FileType::Templates, templates_file(c.local),
                                templates_file(c.cloud), c.local_ids, c.cloud_ids);
    // Ends the test here because the checks below dereference the result. Those only record a
    // failure, so the remaining rows still run.
    ASSERT_TRUE(merged) << c.what << ": " << merged.error().text();
    EXPECT_EQ(names_in(merged->data), c.names) << c.what;
    EXPECT_EQ(merged->from_local, c.from_local) << c.what;
    EXPECT_EQ(merged->from_cloud, c.from_cloud) << c.what;
    EXPECT_EQ(merged->conflicts, c.conflicts) << c.what;
  }
}

// The cloud's owner is taken only when the local file names none. A parse error names the side and
// the kind of file, and the local side is reported when both are bad.
TEST(RecordMerge, OwnerSettingsErrorsAndVault) {
  auto owner = merge_records(FileType::Templates, templates_file({}),
                             templates_file({}, "cloud-user"), {}, {});
  ASSERT_TRUE(owner);
  EXPECT_NE(owner->data.find("\"ownerId\": \"cloud-user\""), std::string::npos);
  owner = merge_records(FileType::Templates, templates_file({}, "me"),
                        templates_file({}, "cloud-user"), {}, {});
  ASSERT_TRUE(owner);
  EXPECT_NE(owner->data.find("\"ownerId\": \"me\""), std::string::npos);

  auto both_bad = merge_records(FileType::GeniusSnippets, "x", "y", {}, {});
  ASSERT_FALSE(both_bad);
  EXPECT_TRUE(both_bad.error().text().starts_with("Failed to parse local genius snippets: "));
  auto cloud_bad = merge_records(FileType::Templates, templates_file({}), "y", {}, {});
  ASSERT_FALSE(cloud_bad);
  EXPECT_TRUE(cloud_bad.error().text().starts_with("Failed to parse cloud templates: "));

  // A vault is not parsed: the local text comes back as it was, although it is not JSON and a
  // deletion is given.
  auto vault = merge_records(FileType::Vault, "not json", "{}", {{"a", "t"}}, {});
  ASSERT_TRUE(vault);
  EXPECT_EQ(vault->data, "not json");
  EXPECT_EQ(vault->conflicts + vault->from_local + vault->from_cloud, 0u);
}

// With no deletions the text is returned unread, so even "not json" succeeds. A single deletion is
// enough to make the same text a parse error, except for a vault kind, which passes through.
TEST(RecordMerge, ApplyTombstones) {
  const std::string file = templates_file({{"a", "t", "A"}, {"b", "t", "B"}});
  auto unchanged = apply_tombstones(FileType::Snippets, "not json", {});
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(*unchanged, "not json");
  auto bad = apply_tombstones(FileType::Snippets, "not json", {{"a", "t"}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("Failed to parse snippets: "));
  auto vault = apply_tombstones(FileType::VaultConfig, "sealed", {{"a", "t"}});
  ASSERT_TRUE(vault);
  EXPECT_EQ(*vault, "sealed");
  auto applied = apply_tombstones(FileType::Templates, file, {{"a", "t"}});
  ASSERT_TRUE(applied);
  EXPECT_EQ(names_in(*applied), std::vector<std::string>{"B"});
  // A record changed after its deletion stays.
  auto later = apply_tombstones(FileType::Templates, file, {{"a", "s"}});
  ASSERT_TRUE(later);
  EXPECT_EQ(names_in(*later), (std::vector<std::string>{"A", "B"}));
  // No record has this id, yet the file is still parsed and written again: the records are the
  // same and the text differs.
  auto rewritten = apply_tombstones(FileType::Templates, file, {{"zzz", "t"}});
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(names_in(*rewritten), (std::vector<std::string>{"A", "B"}));
  EXPECT_NE(*rewritten, file);
}

TEST(RecordMerge, NewestUpdatedAt) {
  struct Case {
    const char* what;
    FileType type;
    std::string data;
    std::optional<std::string> newest;
  };
  // One entry with a missing or null stamp leaves the whole file without a newest one, even beside
  // an entry stamped "b". Entries and the root may also be arrays that give their fields by
  // position, as in the rows for passwords and for a root array.
  const Case cases[] = {
      {"greatest of the list", FileType::Templates,
       templates_file({{"a", "2025-02"}, {"b", "2025-03"}, {"c", "2025-01"}}), "2025-03"},
      {"empty list", FileType::Templates, templates_file({}), std::nullopt},
      {"an entry without updatedAt", FileType::Snippets,
       R"({"snippets": [{"updatedAt": "b"}, {"id": "x"}]})", std::nullopt},
      {"null updatedAt", FileType::Snippets, R"({"snippets": [{"updatedAt": null}]})",
       std::nullopt},
      {"snippets without settings", FileType::Snippets,
       R"({"snippets": [{"updatedAt": "b"}, {"updatedAt": "a"}]})", "b"},
      {"power snippets read as genius", FileType::PowerSnippets,
       R"({"snippets": [{"updatedAt": "p", "elements": []}]})", "p"},
      {"passwords", FileType::UnprotectedPasswords, R"({"passwords": [["x"]]})", "x"},
      {"one-element root array", FileType::GeniusSnippets, R"([[{"updatedAt": "g"}]])", "g"},
      {"vault", FileType::Vault, R"({"snippets": [{"updatedAt": "v"}]})", std::nullopt},
      {"not json", FileType::Templates, "{", std::nullopt},
  };
  // Unreadable data gives no value instead of an error, so there is nothing to unwrap before
  // comparing.
  for (const Case& c : cases) EXPECT_EQ(newest_updated_at(c.type, c.data), c.newest) << c.what;
}

TEST(RecordMerge, ReadLocalDataFile) {
  testing_support::TempDir dir;
  // A file that does not exist is a success that holds nothing. That is why the result and the
  // optional inside it are checked separately, here and below.
  auto missing = read_local_data_file(dir.path(), FileType::Templates);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  const std::string file = templates_file({{"a", "t9"}});
  { std::ofstream(dir.path() / "templates.json") << file; }
  // The stream that wrote the file was a temporary, destroyed at the end of its statement, so the
  // bytes are flushed before this read.
  auto read = read_local_data_file(dir.path(), FileType::Templates);
  ASSERT_TRUE(read);
  ASSERT_TRUE(*read);
  EXPECT_EQ((*read)->bytes, file);
  EXPECT_EQ((*read)->newest, "t9");
}

}  // namespace
}  // namespace quillet::sync
