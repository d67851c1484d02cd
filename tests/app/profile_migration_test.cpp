// The legacy profile migration on temporary data folders: the merge of the
// profiles' entries (newest updatedAt, first met on a tie), settings and owner
// id, the vault of the current profile, skipped folders, the files left
// afterwards, the failures, and what a second run keeps: the single-user files
// merged in, the profiles folder renamed aside, the deletion lists merged into
// the tombstone file.
#include "app/profile_migration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/files.h"
#include "core/log.h"
#include "support/temp_dir.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::TempDir;

// A complete snippet record, from which a test may erase fields. The merge goes by id and updated;
// content tells apart two versions that share both. The abbreviation is "a" and the id, so
// different ids do not share one.
json snippet(std::string id, std::string updated, std::string content = "c") {
  return {{"id", id},
          {"name", "n"},
          {"abbreviation", "a" + id},
          {"content", content},
          {"tags", json::array()},
          {"createdAt", "2026-01-01T00:00:00+00:00"},
          {"updatedAt", updated},
          {"useCount", 0}};
}

// The trigger delay serves as a mark of origin: each file gets its own number, such as 111 or 222,
// and the merged file shows whose settings were taken.
json settings(int trigger_delay) {
  return {{"triggerDelay", trigger_delay}, {"maxSuggestions", 5}, {"autoStart", false},
          {"showTrayIcon", true},          {"snippetsPath", ""},  {"expandOnType", false}};
}

// Without an owner the key is left out altogether instead of being written as null.
json snippets_file(std::vector<json> snippets, int trigger_delay,
                   std::optional<std::string> owner = std::nullopt) {
  json file{{"snippets", snippets}, {"settings", settings(trigger_delay)}};
  if (owner) file["ownerId"] = *owner;
  return file;
}

// Each test lays out an old data folder in a temporary one, runs the migration on it and reads
// back the files. The clock stands at a fixed moment, so the stamp in a renamed folder and the
// deletion times can be compared as exact text.
class ProfileMigrationTest : public ::testing::Test {
 protected:
  ProfileMigrationTest() : clock(core::parse_rfc3339("2026-12-18T06:00:00+00:00").value()) {}

  fs::path dir() const { return data.path(); }
  // Creates the parent folders, so writing a profile's file also makes its profile folder. A
  // failure here ends this helper and not the test.
  void write(const fs::path& relative, std::string_view text) {
    fs::create_directories((dir() / relative).parent_path());
    ASSERT_TRUE(core::write_file_atomic(dir() / relative, text).ok());
  }
  void write_json(const fs::path& relative, const json& value) { write(relative, value.dump()); }
  // Meant for files that have to be there, as value() is taken without a check; absence is tested
  // with fs::exists.
  std::string read(const fs::path& relative) { return core::read_file(dir() / relative).value(); }
  json read_json(const fs::path& relative) { return json::parse(read(relative)); }
  // Writes the list only and makes no folders, so a name can be listed without a folder behind it.
  // With no current profile the key is left out.
  void profiles(std::vector<std::string> names, std::optional<std::string> current) {
    json list{{"profiles", names}};
    if (current) list["currentProfile"] = *current;
    write_json("profiles.json", list);
  }
  // For runs that should succeed: a failure is reported with its text and an empty result comes
  // back, so the test goes on to its other checks. Tests of failures call migrate_profiles
  // themselves.
  MigrationResult migrate() {
    auto result = migrate_profiles(dir(), clock);
    EXPECT_TRUE(result.ok()) << (result ? "" : result.error().text());
    return result ? *result : MigrationResult{};
  }
  // Joins id and time as "x@2026-03-01T00:00:00+00:00", so one comparison checks which entries
  // were kept, in which version and in what order.
  std::vector<std::string> ids(const json& list) {
    std::vector<std::string> out;
    for (const json& entry : list)
      out.push_back(entry["id"].get<std::string>() + "@" + entry["updatedAt"].get<std::string>());
    return out;
  }
  // The folders and files beside the entry files that the run left.
  std::vector<std::string> moved_aside(std::string_view marker) {
    std::vector<std::string> names;
    // Looks at the top level of the data folder only. The order of the listing is not defined, so
    // the tests expect a single match for a marker.
    for (const auto& entry : fs::directory_iterator(dir())) {
      const std::string name = entry.path().filename().string();
      if (name.find(marker) != std::string::npos) names.push_back(name);
    }
    return names;
  }

  TempDir data;
  core::VirtualClock clock;
  core::LogCapture log;
};

TEST_F(ProfileMigrationTest, UpdatedAtComparesTextsByteByByte) {
  struct Case {
    std::string a, b;
    bool newer;
  };
  // Equal texts are not newer, which is what lets the first entry met win a tie. A longer text is
  // newer than its own prefix. The last case needs unsigned bytes: 0xC3 sorts after "z" (0x7A),
  // but as a signed char it would be negative and sort before it.
  const std::vector<Case> cases{
      {"2026-01-02T00:00:00+00:00", "2026-01-01T00:00:00+00:00", true},
      {"2026-01-01T00:00:00+00:00", "2026-01-01T00:00:00+00:00", false},
      // The fraction's point sorts after the offset's plus sign.
      {"2026-01-01T00:00:00.5+00:00", "2026-01-01T00:00:00+00:00", true},
      {"abc", "ab", true},
      {"ab", "abc", false},
      {"\xC3\xA9", "z", true},
  };
  for (const Case& c : cases) EXPECT_EQ(updated_at_is_newer(c.a, c.b), c.newer) << c.a;
}

TEST_F(ProfileMigrationTest, MergesEveryProfileIntoTheSingleUserFiles) {
  // "gone" is listed but gets no folder, and "home" is current although it comes last, so list
  // order and current profile can be told apart.
  profiles({"work", "gone", "home"}, "home");
  // Against the home profile below, x is older and loses, tie has the same time and stays, and
  // frac loses to the time with a fraction.
  write_json("profiles/work/snippets.json",
             snippets_file({snippet("x", "2026-02-01T00:00:00+00:00", "work x"),
                            snippet("tie", "2026-01-01T00:00:00+00:00", "work tie"),
                            snippet("frac", "2026-01-01T00:00:00+00:00", "whole")},
                           111));
  // The times "c" and "u" are no dates, yet the record is merged: updatedAt is compared as text
  // and need not parse.
  write_json("profiles/work/genius_snippets.json",
             json{{"snippets", json::array({{{"id", "g"},
                                             {"abbreviation", "g"},
                                             {"template", "T"},
                                             {"tags", json::array()},
                                             {"createdAt", "c"},
                                             {"updatedAt", "u"},
                                             {"useCount", 0}}})}});
  // Broken JSON in one file must not stop the run. It adds no entries, and the file itself has to
  // survive in the renamed folder.
  write("profiles/work/power_snippets.json", std::string_view("{not json"));
  write_json("profiles/home/snippets.json",
             snippets_file({snippet("x", "2026-03-01T00:00:00+00:00", "home x"),
                            snippet("tie", "2026-01-01T00:00:00+00:00", "home tie"),
                            snippet("frac", "2026-01-01T00:00:00.5+00:00", "fraction"),
                            snippet("h", "2026-01-01T00:00:00+00:00")},
                           222, "owner-home"));
  // The control bytes at the end make these files no JSON, so they show that a vault is copied as
  // bytes and not read and written anew.
  write("profiles/home/vault_config.json", std::string_view("CONFIG\x01"));
  write("profiles/home/vault.json", std::string_view("VAULT\x02"));
  write("profiles/work/vault_config.json", std::string_view("OTHER"));
  // Only the cache is to be deleted; the state beside it must stay as it is.
  write("sync_cache.json", std::string_view("{}"));
  write("sync_state.json", std::string_view("{\"kept\":true}"));

  const MigrationResult result = migrate();
  // The names as profiles.json lists them, with the skipped "gone" among them.
  EXPECT_EQ(result.profiles, (std::vector<std::string>{"work", "gone", "home"}));
  // Seven records were read, three from work and four from home. They share x, tie and frac, which
  // leaves x, tie, frac and h.
  EXPECT_EQ(result.snippets, 4u);
  EXPECT_EQ(result.genius_snippets, 1u);
  EXPECT_EQ(result.power_snippets, 0u);
  EXPECT_TRUE(result.vault_migrated);

  const json snippets = read_json("snippets.json");
  // A newer version takes the place of the older one instead of going to the end: x and frac come
  // from home but stand where work first put them, and only h is appended.
  EXPECT_EQ(ids(snippets["snippets"]),
            (std::vector<std::string>{
                "x@2026-03-01T00:00:00+00:00", "tie@2026-01-01T00:00:00+00:00",
                "frac@2026-01-01T00:00:00.5+00:00", "h@2026-01-01T00:00:00+00:00"}));
  EXPECT_EQ(snippets["snippets"][1]["content"], "work tie");
  // The first profile's settings; the first owner id met, in all five files.
  EXPECT_EQ(snippets["settings"]["triggerDelay"], 111);
  // All five files are written, also those for which no profile had anything, such as
  // templates.json.
  for (const char* file : {"snippets.json", "genius_snippets.json", "power_snippets.json",
                           "unprotected_passwords.json", "templates.json"}) {
    EXPECT_EQ(read_json(file)["ownerId"], "owner-home") << file;
  }
  EXPECT_EQ(read_json("power_snippets.json")["snippets"], json::array());
  // The current profile's vault, byte for byte.
  EXPECT_EQ(read("vault_config.json"), "CONFIG\x01");
  EXPECT_EQ(read("vault.json"), "VAULT\x02");

  EXPECT_FALSE(fs::exists(dir() / "profiles"));
  // With the list gone the migration is no longer needed at the next start.
  EXPECT_FALSE(fs::exists(dir() / "profiles.json"));
  EXPECT_FALSE(fs::exists(dir() / "sync_cache.json"));
  EXPECT_EQ(read("sync_state.json"), "{\"kept\":true}");
  // The profiles folder is kept aside whole, the unparsable file and the other
  // profile's vault with it.
  const auto aside = moved_aside("profiles.migrated-");
  // The stamp is the clock's 2026-12-18T06:00:00 in UTC without dashes or colons and with seven
  // digits of fraction.
  ASSERT_EQ(aside, std::vector<std::string>{"profiles.migrated-20261218T060000.0000000Z"});
  EXPECT_EQ(read(fs::path(aside[0]) / "work" / "power_snippets.json"), "{not json");
  EXPECT_EQ(read(fs::path(aside[0]) / "work" / "vault_config.json"), "OTHER");

  const std::vector<std::string> lines = log.err_lines();
  for (const std::string& line : std::vector<std::string>{
           "[Migration] Found 3 profiles to migrate: [\"work\", \"gone\", \"home\"]",
           "[Migration] Current profile: Some(\"home\")",
           "[Migration] Profile directory not found: \"" + (dir() / "profiles" / "gone").string() +
               "\", skipping",
           std::string("[Migration] Migrated vault from profile: home"),
           std::string("[Migration] Total snippets: 4"),
           std::string("[Migration] Vault migrated: true")}) {
    // Each line is looked up on its own, so further log lines between them do no harm.
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
}

TEST_F(ProfileMigrationTest, DefaultsWhenNoProfileHoldsAFile) {
  profiles({"empty"}, "empty");
  fs::create_directories(dir() / "profiles" / "empty");
  // This folder has a vault but is missing from the list, so its vault must not be taken in place
  // of the one the current profile lacks.
  write("profiles/other/vault_config.json", std::string_view("X"));
  const MigrationResult result = migrate();
  EXPECT_FALSE(result.vault_migrated);
  const json snippets = read_json("snippets.json");
  EXPECT_EQ(snippets["snippets"], json::array());
  // Settings that no profile supplies come from the defaults, where the delay is 100.
  EXPECT_EQ(snippets["settings"]["triggerDelay"], 100);
  EXPECT_FALSE(snippets.contains("ownerId"));
  EXPECT_FALSE(fs::exists(dir() / "vault_config.json"));
  EXPECT_EQ(log.err_lines().back(), "[Migration] Vault migrated: false");
}

TEST_F(ProfileMigrationTest, ARunAgainKeepsWhatTheUserChangedSince) {
  // A first run wrote the single-user files and stopped before removing
  // profiles.json; since then the user edited x, added y, changed the
  // settings, signed in, and added to the vault.
  profiles({"p"}, "p");
  write_json("profiles/p/snippets.json",
             snippets_file({snippet("x", "2026-01-01T00:00:00+00:00", "old")}, 111));
  write("profiles/p/vault_config.json", std::string_view("OLD VAULT"));
  // These files count as met before any profile: the edited x is newer than the profile's, y
  // exists only here, and the delay of 333 stands against the profile's 111.
  write_json("snippets.json", snippets_file({snippet("x", "2026-06-01T00:00:00+00:00", "edited"),
                                             snippet("y", "2026-06-01T00:00:00+00:00")},
                                            333, "me"));
  write("templates.json", std::string_view("{broken"));
  write("vault_config.json", std::string_view("NEW VAULT"));

  const MigrationResult result = migrate();
  const json snippets = read_json("snippets.json");
  EXPECT_EQ(ids(snippets["snippets"]), (std::vector<std::string>{"x@2026-06-01T00:00:00+00:00",
                                                                 "y@2026-06-01T00:00:00+00:00"}));
  EXPECT_EQ(snippets["settings"]["triggerDelay"], 333);
  EXPECT_EQ(snippets["ownerId"], "me");
  EXPECT_EQ(read("vault_config.json"), "NEW VAULT");
  // False although a vault is there: an existing vault_config.json is left alone, and nothing was
  // copied from the profile.
  EXPECT_FALSE(result.vault_migrated);
  // The unreadable file is kept aside, not overwritten.
  const auto aside = moved_aside("templates.json.unreadable-");
  // Only the start of the name is checked, up to the stamp. The content below shows that the
  // broken text was moved and not rewritten.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read(aside[0]), "{broken");
}

TEST_F(ProfileMigrationTest, DeletionListsBecomeTombstonesOfEveryEntryFile) {
  profiles({"a", "b"}, std::nullopt);
  // id1 is listed twice here and id2 in both profiles; neither may lead to a second tombstone for
  // the same file type.
  write_json("profiles/a/tombstones.json", json{{"tombstones", {"id1", "id2", "id1"}}});
  write_json("profiles/b/tombstones.json", json{{"tombstones", {"id2"}}});
  // id1 already has a tombstone for one file type, with an earlier time that has to be kept.
  write_json(
      "tombstones.json",
      json{{"tombstones",
            {{{"id", "id1"}, {"deletedAt", "2026-01-01T00:00:00+00:00"}, {"fileType", "Snippets"}},
             {{"id", "kept"},
              {"deletedAt", "2026-01-02T00:00:00+00:00"},
              {"fileType", "Templates"}}}}});
  migrate();
  std::vector<std::string> tombstones;
  const json file = read_json("tombstones.json");
  for (const json& t : file["tombstones"]) {
    tombstones.push_back(t["id"].get<std::string>() + " " + t["fileType"].get<std::string>() + " " +
                         t["deletedAt"].get<std::string>());
  }
  const std::string now = "2026-12-18T06:00:00+00:00";
  // The old lists hold bare ids with no file type, so each id gets a tombstone for all five types.
  // The two existing records come first unchanged, id1 lacks four types and id2 all five, which
  // makes 2 + 4 + 5 = 11.
  EXPECT_EQ(tombstones, (std::vector<std::string>{
                            "id1 Snippets 2026-01-01T00:00:00+00:00",
                            "kept Templates 2026-01-02T00:00:00+00:00",
                            "id1 GeniusSnippets " + now,
                            "id1 PowerSnippets " + now,
                            "id1 UnprotectedPasswords " + now,
                            "id1 Templates " + now,
                            "id2 Snippets " + now,
                            "id2 GeniusSnippets " + now,
                            "id2 PowerSnippets " + now,
                            "id2 UnprotectedPasswords " + now,
                            "id2 Templates " + now,
                        }));
}

TEST_F(ProfileMigrationTest, FailuresAndWhenItIsNeeded) {
  // The one object is asked throughout the test, so needed() has to look at the folder at each
  // call and not remember its first answer.
  const LegacyMigration migration = profile_migration(dir(), clock);
  EXPECT_FALSE(migration.needed());
  // In each state where needed() is false, running the migration anyway gives an error that names
  // the reason.
  EXPECT_EQ(migrate_profiles(dir(), clock).error().text(), "No profiles.json found");
  // The JSON library would by default keep one of two equal keys without a word; here the
  // duplicate makes the file unreadable.
  write("profiles.json", std::string_view("{\"profiles\":[], \"profiles\":[]}"));
  EXPECT_FALSE(migration.needed());
  const std::string twice = migrate_profiles(dir(), clock).error().text();
  // rfind with position 0 tests for a prefix, so whatever the parser adds after it is left open.
  EXPECT_EQ(twice.rfind("Failed to parse profiles.json: duplicate field `profiles`", 0), 0u)
      << twice;
  write("profiles.json", std::string_view("{\"profiles\":[]}"));
  EXPECT_FALSE(migration.needed());
  EXPECT_EQ(migrate_profiles(dir(), clock).error().text(), "No profiles to migrate");
  // The array form; a name that is no plain folder name is skipped.
  write("profiles.json", std::string_view("[[\"../p\", \"p\"], null]"));
  // One plain name in the list is enough for the migration to be needed, even with no current
  // profile.
  EXPECT_TRUE(migration.needed());
  // This is where "../p" would lead from the profiles folder. The snippet "outside" would show up
  // in the result if that name were followed.
  write_json("p/snippets.json", snippets_file({snippet("outside", "u")}, 1));
  write_json("profiles/p/snippets.json", snippets_file({snippet("x", "u")}, 1));
  // A folder in the way of snippets.json: the run ends, profiles.json stays.
  fs::create_directories(dir() / "snippets.json");
  const auto failed = migrate_profiles(dir(), clock);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text().rfind("Failed to write snippets.json: ", 0), 0u)
      << failed.error().text();
  // As profiles.json goes only at the end of a successful run, the failed one can be repeated once
  // the obstacle is removed.
  EXPECT_TRUE(fs::exists(dir() / "profiles.json"));
  // fs::remove deletes a folder only when it is empty, and its place must be free for the file.
  fs::remove(dir() / "snippets.json");
  const MigrationResult result = migration.migrate().value();
  // One snippet, the x of profile p: the failed attempt added no duplicate, and "outside" was not
  // read.
  EXPECT_EQ(result.snippets, 1u);
  EXPECT_EQ(read_json("snippets.json")["snippets"][0]["id"], "x");
  EXPECT_FALSE(migration.needed());
}

TEST_F(ProfileMigrationTest, OlderFilesReadWithDefaultsAndWhatIsLeftIsNamed) {
  profiles({"old", "new"}, "new");
  // As an older release wrote them: no settings, records without tags or use
  // count.
  json older = snippet("o1", "2025-01-01T00:00:00+00:00");
  older.erase("tags");
  older.erase("useCount");
  write_json("profiles/old/snippets.json", json{{"snippets", {older}}});
  write_json("profiles/old/genius_snippets.json",
             json{{"snippets",
                   {{{"id", "g1"},
                     {"abbreviation", "gen"},
                     {"template", "Hi"},
                     {"createdAt", "2025-01-01T00:00:00+00:00"},
                     {"updatedAt", "2025-01-01T00:00:00+00:00"}}}}});
  // Cut off in the middle, so it cannot be parsed and has to be named among what was left behind.
  write("profiles/old/templates.json", "{\"templates\": [");
  write("profiles/old/vault_config.json", "a vault of its own");
  write_json("profiles/new/snippets.json",
             snippets_file({snippet("n1", "2025-02-01T00:00:00+00:00")}, 222));
  write("profiles/new/vault_config.json", "the vault in use");
  // The old profile deleted n1 once; the current one still holds it.
  write_json("profiles/old/tombstones.json", json{{"tombstones", {"n1", "gone"}}});

  const MigrationResult result = migrate();
  const json snippets = read_json("snippets.json");
  EXPECT_EQ(snippets["snippets"].size(), 2u);
  // The first profile has no settings, so those of the next one that has some are used, not the
  // defaults.
  EXPECT_EQ(snippets["settings"]["triggerDelay"], 222);
  // The missing use count is filled in as 0 and written out.
  EXPECT_EQ(read_json("genius_snippets.json")["snippets"][0]["useCount"], 0);
  EXPECT_EQ(read("vault_config.json"), "the vault in use");
  // Two things were not carried over: the unreadable templates file, named with its profile and a
  // reason in brackets, and the vault of the profile that is not current.
  ASSERT_EQ(result.left_behind.size(), 2u);
  EXPECT_TRUE(result.left_behind[0].starts_with("old/templates.json (")) << result.left_behind[0];
  EXPECT_EQ(result.left_behind[1], "the vault of profile old");
  std::vector<std::string> deleted;
  const json tombstones = read_json("tombstones.json");
  for (const json& t : tombstones["tombstones"]) deleted.push_back(t["id"]);
  // n1 is still among the merged snippets, and a tombstone would mark a live entry as deleted.
  // "gone" is in no file, so it gets one for each of the five file types.
  EXPECT_EQ(std::count(deleted.begin(), deleted.end(), "n1"), 0);
  EXPECT_EQ(std::count(deleted.begin(), deleted.end(), "gone"), 5);
}

}  // namespace
}  // namespace quillet::app
