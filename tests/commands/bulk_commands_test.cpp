// The bulk commands through the dispatcher: one case table per operation over
// a small snippet list (counts, flags, tags, stamps, whether the file is
// written), restore order and duplicates, the tombstones of bulk deletes and
// restores, the lock and save failures, and every kind's names on its own store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bookkeeping/tombstones.h"
#include "commands/command_families.h"
#include "commands/support/command_fixture.h"
#include "commands/support/command_replies.h"

namespace quillet::commands {
namespace {

namespace fs = std::filesystem;
using testing_support::CommandFixture;

// The time the fixture's clock shows until a test advances it. state() and the tombstone checks
// compare stamps with this exact text, so a new start time in the fixture has to be matched here.
constexpr std::string_view kStart = "2026-03-14T09:00:00.250+00:00";

// Failed commands answer their message as a JSON string, so an expected error text must be quoted
// and escaped before it is compared with json().
std::string as_json(std::string_view text) {
  return shell::json_string(text);
}

// tags goes in as raw JSON, so a caller passes a whole array such as ["Work"] and not a bare name.
// The order of the keys matters too: the restore test compares get_snippet's reply with this text
// character by character.
std::string snippet(std::string_view id, std::string_view tags, bool disabled) {
  return R"({"id":")" + std::string(id) + R"(","name":"n","abbreviation":"a","content":"c",)" +
         R"("tags":)" + std::string(tags) + R"(,"createdAt":"c","updatedAt":"u","useCount":3,)" +
         R"("disabled":)" + (disabled ? "true" : "false") + R"(,"isRichText":false})";
}

// s1 on [Work]; s2 off [work, " Work"]; s3 on []; s4 off [Work, x, Work].
const std::string kSnippetsFile =
    R"({"snippets":[)" + snippet("s1", R"(["Work"])", false) + "," +
    snippet("s2", R"(["work"," Work"])", true) + "," + snippet("s3", "[]", false) + "," +
    snippet("s4", R"(["Work","x","Work"])", true) + "]," + testing_support::kSettingsMember + "}";

// Not a gtest class itself, so a loop or a plain TEST can build a fresh one for each case, with
// its own files, store and dispatcher.
struct BulkFixture {
  BulkFixture() {
    add_all_commands(f.dispatcher);
    // The file has to be in place before the first command or snapshot, because every expected
    // state starts from these four records.
    f.files.write("snippets.json", kSnippetsFile);
  }

  // Each snippet as id, "-off" when disabled, its tags, and "*" when its
  // updatedAt is the command's time ("?" for any other change).
  std::string state() {
    std::string out;
    const auto snippets = f.files.storage->snapshot_snippets();
    for (const storage::Snippet& s : *snippets) {
      if (!out.empty()) out += " ";
      out += s.id + (s.disabled ? "-off" : "") + "[";
      // Tags are joined by a bare comma, so a space in the output belongs to the tag: s2's tags
      // "work" and " Work" print as [work, Work], and the tags "" and " a " print as [, a ].
      for (std::size_t i = 0; i < s.tags.size(); ++i) out += (i ? "," : "") + s.tags[i];
      out += "]";
      // The star stands for the clock's start time alone. Once a test has advanced the clock, a
      // newly stamped record prints "?" instead.
      if (s.updated_at == kStart) {
        out += "*";
      } else if (s.updated_at != "u") {
        out += "?";
      }
    }
    return out;
  }

  CommandFixture f;
};

// For tests that need several commands in a row on one store, such as a delete followed by its
// restore. The table tests use run_cases instead, where no case sees another's changes.
class BulkCommandsTest : public ::testing::Test, public BulkFixture {};

struct BulkCase {
  std::string_view command;
  std::string_view payload;
  // The expected reply: how many records changed, not how many ids or tags were sent. Zero also
  // makes run_cases check that nothing was written.
  int count;
  std::string_view state;
};

// kSnippetsFile as state() prints it, without stars because every updatedAt is still "u". It has
// to be changed together with the four records above.
const std::string_view kUnchanged = "s1[Work] s2-off[work, Work] s3[] s4-off[Work,x,Work]";

// Runs each case on a new store and checks the reply, the state in memory and the files. It suits
// only commands that leave no tombstone, so a delete that removes something needs its own test.
void run_cases(const std::vector<BulkCase>& cases) {
  for (const BulkCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::string(c.payload));
    BulkFixture run;
    const auto reply = run.f.invoke(c.command, c.payload);
    // A failed command ends run_cases here, so the cases after it do not run; the trace names the
    // one that failed.
    ASSERT_TRUE(reply->ok()) << reply->json();
    EXPECT_EQ(reply->json(), std::to_string(c.count));
    EXPECT_EQ(run.state(), c.state);
    if (c.count == 0) {
      // With nothing changed the file must be the same byte for byte. The store would write its
      // own formatting, so even a save of equal records could show up here.
      EXPECT_EQ(run.f.files.read("snippets.json"), kSnippetsFile);
      EXPECT_FALSE(run.f.files.read("sync_state.json"));
    } else {
      EXPECT_NE(run.f.files.read("snippets.json"), kSnippetsFile);
      EXPECT_TRUE(run.f.files.read("sync_state.json"));
      // A second store reads the file from disk, which proves that the saved records equal those
      // in memory and not merely that some write took place.
      const auto reloaded = run.f.files.fresh_storage()->snapshot_snippets();
      EXPECT_EQ(*reloaded, *run.f.files.storage->snapshot_snippets());
    }
    EXPECT_FALSE(run.f.files.read("tombstones.json"));
  }
}

// Tags match by exact text: "Work" finds s1 and s4, but neither s2's " Work" nor a request for
// "WORK". Disabling "Work" counts 1 because s4 is already off, and disabling "x" counts 0 because
// s4 is its only holder. No star appears, since a change of the flag by tag leaves updatedAt
// alone.
TEST(BulkTagStateTest, SetByTagChangesOnlyRecordsWhoseFlagDiffersAndStampsNone) {
  run_cases({
      {"bulk_set_snippets_disabled_by_tag", R"({"tag":"Work","disabled":true})", 1,
       "s1-off[Work] s2-off[work, Work] s3[] s4-off[Work,x,Work]"},
      {"bulk_set_snippets_disabled_by_tag", R"({"tag":"Work","disabled":false})", 1,
       "s1[Work] s2-off[work, Work] s3[] s4[Work,x,Work]"},
      {"bulk_set_snippets_disabled_by_tag", R"({"tag":"x","disabled":true})", 0, kUnchanged},
      {"bulk_set_snippets_disabled_by_tag", R"({"tag":"nothing","disabled":false})", 0, kUnchanged},
      {"bulk_set_snippets_disabled_by_tag", R"({"tag":"WORK","disabled":true})", 0, kUnchanged},
  });
}

// Records with the tag are switched on, the others off, and those already right are not counted.
// For "Work", s4 goes on and s3 goes off while s1 and s2 stay, which makes 2. For " Work", s2 goes
// on while s1 and s3 go off, which makes 3. A tag that nobody holds, the empty one included,
// switches everything off.
TEST(BulkTagStateTest, EnableOnlyEnablesExactlyTheTaggedRecords) {
  run_cases({
      {"bulk_enable_only_snippets_with_tag", R"({"tag":"Work"})", 2,
       "s1[Work] s2-off[work, Work] s3-off[] s4[Work,x,Work]"},
      {"bulk_enable_only_snippets_with_tag", R"({"tag":"zzz"})", 2,
       "s1-off[Work] s2-off[work, Work] s3-off[] s4-off[Work,x,Work]"},
      {"bulk_enable_only_snippets_with_tag", R"({"tag":""})", 2,
       "s1-off[Work] s2-off[work, Work] s3-off[] s4-off[Work,x,Work]"},
      {"bulk_enable_only_snippets_with_tag", R"({"tag":" Work"})", 3,
       "s1-off[Work] s2[work, Work] s3-off[] s4-off[Work,x,Work]"},
  });
}

// Enabling all takes no notice of its payload and stamps nothing, while a toggle stamps each
// record it flips. An id listed twice flips its record once, as two flips would cancel out, and
// unknown ids are skipped. Ids match exactly, so "S1" and "s1 " find nothing.
TEST(BulkTagStateTest, EnableAllAndToggle) {
  run_cases({
      {"bulk_enable_all_snippets", R"({"tag":"ignored"})", 2,
       "s1[Work] s2[work, Work] s3[] s4[Work,x,Work]"},
      {"bulk_toggle_disabled_snippets", R"({"ids":["s1","s1"]})", 1,
       "s1-off[Work]* s2-off[work, Work] s3[] s4-off[Work,x,Work]"},
      {"bulk_toggle_disabled_snippets", R"({"ids":["s2","s3","zz"]})", 2,
       "s1[Work] s2[work, Work]* s3-off[]* s4-off[Work,x,Work]"},
      {"bulk_toggle_disabled_snippets", R"({"ids":[]})", 0, kUnchanged},
      {"bulk_toggle_disabled_snippets", R"({"ids":["S1","s1 "," s1"]})", 0, kUnchanged},
  });
}

TEST(BulkDeleteTest, RemovesEveryListedRecordAndKeepsTheOrder) {
  run_cases({
      {"bulk_delete_snippets", R"({"ids":["zz"]})", 0, kUnchanged},
      {"bulk_delete_snippets", R"({"ids":[]})", 0, kUnchanged},
      {"bulk_delete_snippets", R"({"ids":["S2","s2 "]})", 0, kUnchanged},
  });
  // A delete that removes records writes a tombstone file, which run_cases forbids, so this case
  // has its own fixture. The repeated s2 counts once: three ids give 2.
  BulkFixture run;
  EXPECT_EQ(run.f.invoke("bulk_delete_snippets", R"({"ids":["s2","s4","s2"]})")->json(), "2");
  EXPECT_EQ(run.state(), "s1[Work] s3[]");
}

// A tag is appended if the record has no equal one yet, so ["b","Work","b"] adds a single b to s1.
// Equality is exact: "work" is added beside "Work", and empty or padded tags go in untrimmed. A
// record that gains nothing is neither counted nor stamped.
TEST(BulkTagEditTest, AddTagsAppendsWhatARecordLacks) {
  run_cases({
      {"bulk_add_tags_snippets", R"({"ids":["s1"],"tags":["b","Work","b"]})", 1,
       "s1[Work,b]* s2-off[work, Work] s3[] s4-off[Work,x,Work]"},
      {"bulk_add_tags_snippets", R"({"ids":["s1","s4"],"tags":["Work"]})", 0, kUnchanged},
      {"bulk_add_tags_snippets", R"({"ids":["s1","s1"],"tags":["work"]})", 1,
       "s1[Work,work]* s2-off[work, Work] s3[] s4-off[Work,x,Work]"},
      {"bulk_add_tags_snippets", R"({"ids":["s3"],"tags":["", " a "]})", 1,
       "s1[Work] s2-off[work, Work] s3[, a ]* s4-off[Work,x,Work]"},
      {"bulk_add_tags_snippets", R"({"ids":["s1"],"tags":[]})", 0, kUnchanged},
      {"bulk_add_tags_snippets", R"({"ids":[],"tags":["a"]})", 0, kUnchanged},
      {"bulk_add_tags_snippets", R"({"ids":["zz"],"tags":["a"]})", 0, kUnchanged},
  });
}

// The count is of records, not of tags taken out: s4 loses both its "Work" tags and counts 1. With
// all four ids, s1 and s4 change, which makes 2; s2 holds "work" and " Work", neither an exact
// match, so it keeps its old stamp.
TEST(BulkTagEditTest, RemoveTagsDropsEveryOccurrence) {
  run_cases({
      {"bulk_remove_tags_snippets", R"({"ids":["s4"],"tags":["Work"]})", 1,
       "s1[Work] s2-off[work, Work] s3[] s4-off[x]*"},
      {"bulk_remove_tags_snippets", R"({"ids":["s1","s2","s3","s4"],"tags":["Work","Work"]})", 2,
       "s1[]* s2-off[work, Work] s3[] s4-off[x]*"},
      {"bulk_remove_tags_snippets", R"({"ids":["s2"],"tags":["work"]})", 1,
       "s1[Work] s2-off[ Work]* s3[] s4-off[Work,x,Work]"},
      {"bulk_remove_tags_snippets", R"({"ids":["s1"],"tags":["nope","work"]})", 0, kUnchanged},
      {"bulk_remove_tags_snippets", R"({"ids":["s1"],"tags":[]})", 0, kUnchanged},
      {"bulk_remove_tags_snippets", R"({"ids":[],"tags":["Work"]})", 0, kUnchanged},
  });
}

TEST_F(BulkCommandsTest, RestorePutsTheGivenRecordsBackAtTheEndInTheirOrder) {
  const std::string s1 = snippet("s1", R"(["Work"])", false);
  const std::string s2 = snippet("s2", R"(["work"," Work"])", true);
  const std::string s5 = snippet("s5", R"(["new"])", true);
  EXPECT_EQ(f.invoke("bulk_delete_snippets", R"({"ids":["s1","s2"]})")->json(), "2");
  // The request names s2 before s1, the reverse of their order in the store, so the state below
  // shows that the order of the request decides.
  EXPECT_EQ(f.invoke("bulk_restore_snippets", R"({"snippets":[)" + s2 + "," + s1 + "]}")->json(),
            "2");
  // Brought back after their deletion, they take the time of the restore, so
  // that the deletion does not remove them again at a sync; the rest is as
  // given.
  EXPECT_EQ(state(), "s3[] s4-off[Work,x,Work] s2-off[work, Work]* s1[Work]*");
  std::string restored = s1;
  // 15 is the length of "updatedAt":"u" with its quotes: 11 for the key, 1 for the colon and 3 for
  // the value. The stamp is the one part of the record expected to differ.
  restored.replace(restored.find("\"updatedAt\":\"u\""), 15,
                   "\"updatedAt\":\"" + std::string(kStart) + "\"");
  EXPECT_EQ(f.invoke("get_snippet", R"({"id":"s1"})")->json(), restored);

  // A record without a deletion comes back exactly as given.
  EXPECT_EQ(f.invoke("bulk_restore_snippets", R"({"snippets":[)" + s5 + "]}")->json(), "1");
  EXPECT_EQ(state(), "s3[] s4-off[Work,x,Work] s2-off[work, Work]* s1[Work]* s5-off[new]");

  // One id twice: the later record stays, both count.
  const std::string s3a = snippet("s3", R"(["a"])", false);
  const std::string s3b = snippet("s3", R"(["b"])", true);
  // s3 is still in the store, so this restore replaces it: the old record leaves the front of the
  // list and the new one goes to the end. It was never deleted, so it keeps its own stamp and gets
  // no star.
  EXPECT_EQ(f.invoke("bulk_restore_snippets", R"({"snippets":[)" + s3a + "," + s3b + "]}")->json(),
            "2");
  EXPECT_EQ(state(), "s4-off[Work,x,Work] s2-off[work, Work]* s1[Work]* s5-off[new] s3-off[b]");
}

TEST_F(BulkCommandsTest, ARestoreOfNothingOrOfAnUnreadableRecordChangesNothing) {
  EXPECT_EQ(f.invoke("bulk_restore_snippets", R"({"snippets":[]})")->json(), "0");
  const std::string broken =
      R"({"id":"s9","name":"n","abbreviation":"a","tags":[],"createdAt":"c","updatedAt":"u",)"
      R"("useCount":0})";
  // s8 can be read but must not be added either: the whole list is read before the store is
  // changed, so one bad record rejects the request.
  EXPECT_EQ(f.invoke("bulk_restore_snippets",
                     R"({"snippets":[)" + snippet("s8", "[]", false) + "," + broken + "]}")
                ->json(),
            as_json("invalid args `snippets` for command `bulk_restore_snippets`: missing field "
                    "`content`"));
  // The password commands take their records under another key, so a list sent as "snippets"
  // counts as a missing argument and not as an empty restore.
  EXPECT_EQ(f.invoke("bulk_restore_unprotected_passwords", R"({"snippets":[]})")->json(),
            as_json("invalid args `passwords` for command `bulk_restore_unprotected_passwords`: "
                    "command bulk_restore_unprotected_passwords missing required key passwords"));
  EXPECT_EQ(state(), kUnchanged);
  EXPECT_EQ(f.files.read("snippets.json"), kSnippetsFile);
  EXPECT_FALSE(f.files.read("sync_state.json"));
}

TEST_F(BulkCommandsTest, ABulkDeleteRecordsATombstoneForEachRemovedId) {
  // s1 already has an older tombstone, which the delete must replace instead of adding a second
  // one. The entry of the other type must stay.
  ASSERT_TRUE(sync::save_tombstones(f.files.dir_.path(), {{"s1", "earlier", "Snippets"},
                                                          {"other", "earlier", "Templates"}})
                  .ok());
  // Moving the clock on shows that a tombstone takes the time of the delete and not that of the
  // fixture's start.
  f.files.clock.advance(std::chrono::seconds(1));
  const std::string now = "2026-03-14T09:00:01.250+00:00";
  // Four ids name two stored records, as s3 is repeated and zz is unknown, hence 2. The comparison
  // below also fixes the order of the tombstones: the untouched entry first, then s1 before s3
  // although the request names s3 first.
  EXPECT_EQ(f.invoke("bulk_delete_snippets", R"({"ids":["s3","s1","s3","zz"]})")->json(), "2");
  EXPECT_EQ(
      sync::load_tombstones(f.files.dir_.path()),
      (std::vector<sync::Tombstone>{
          {"other", "earlier", "Templates"}, {"s1", now, "Snippets"}, {"s3", now, "Snippets"}}));

  // Nothing removed: the tombstone file is not touched.
  const auto before = f.files.read("tombstones.json");
  EXPECT_EQ(f.invoke("bulk_delete_snippets", R"({"ids":["s3"]})")->json(), "0");
  EXPECT_EQ(f.files.read("tombstones.json"), before);
}

TEST_F(BulkCommandsTest, ARestoreDropsTheTombstonesOfTheRecordsItBringsBack) {
  EXPECT_EQ(f.invoke("bulk_delete_snippets", R"({"ids":["s1","s2"]})")->json(), "2");
  // The same id under another type. The restore must match both id and type, or it would also drop
  // this entry, which belongs to a different store.
  ASSERT_TRUE(sync::update_tombstones(f.files.dir_.path(), [](auto& list) {
                list.push_back({"s1", "x", "GeniusSnippets"});
              }).ok());
  EXPECT_EQ(f.invoke("bulk_restore_snippets",
                     R"({"snippets":[)" + snippet("s1", R"(["Work"])", false) + "]}")
                ->json(),
            "1");
  EXPECT_EQ(sync::load_tombstones(f.files.dir_.path()),
            (std::vector<sync::Tombstone>{{"s2", std::string(kStart), "Snippets"},
                                          {"s1", "x", "GeniusSnippets"}}));

  // A restore of records that were never deleted writes no tombstone file.
  BulkFixture run;
  EXPECT_EQ(
      run.f.invoke("bulk_restore_snippets", R"({"snippets":[)" + snippet("s1", "[]", false) + "]}")
          ->json(),
      "1");
  EXPECT_FALSE(run.f.files.read("tombstones.json"));
}

TEST_F(BulkCommandsTest, AFailedSaveAnswersSaveErrorAndKeepsTheChangeInMemory) {
  // Reads the store before its file is taken away, so that the commands below have records in
  // memory to work on.
  EXPECT_EQ(state(), kUnchanged);
  fs::remove(f.files.file("snippets.json"));
  // A directory under the file's name makes the save fail while the rest of the data folder can
  // still be written, as the tombstone check below needs.
  fs::create_directory(f.files.file("snippets.json"));
  const auto toggled = f.invoke("bulk_toggle_disabled_snippets", R"({"ids":["s1"]})");
  EXPECT_FALSE(toggled->ok());
  EXPECT_TRUE(toggled->json().starts_with(R"("Save error: )")) << toggled->json();
  EXPECT_EQ(state(), "s1-off[Work]* s2-off[work, Work] s3[] s4-off[Work,x,Work]");
  EXPECT_FALSE(f.files.read("sync_state.json"));

  // The removed records stay gone and their tombstones are kept.
  const auto deleted = f.invoke("bulk_delete_snippets", R"({"ids":["s2"]})");
  EXPECT_TRUE(deleted->json().starts_with(R"("Save error: )")) << deleted->json();
  EXPECT_EQ(sync::load_tombstones(f.files.dir_.path()).size(), 1u);

  // Removing the empty directory lets saves work again, and the next one writes everything that
  // was held in memory. s1 was switched off by the failed toggle, s2 is gone and s4 was off from
  // the start, so enabling all changes 2 and leaves 3 records on disk.
  fs::remove(f.files.file("snippets.json"));
  EXPECT_EQ(f.invoke("bulk_enable_all_snippets")->json(), "2");
  EXPECT_EQ(f.files.fresh_storage()->snapshot_snippets()->size(), 3u);
  EXPECT_TRUE(f.files.read("sync_state.json"));
}

TEST_F(BulkCommandsTest, ABrokenStoreAnswersTheLockErrorAndChangesNothing) {
  EXPECT_EQ(state(), kUnchanged);
  // Loading comes first and breaking second, so the lock error comes from a store that already
  // held its records. The restore of an empty list in the table below must fail as well: the lock
  // is needed even when there is nothing to do.
  testing_support::break_store(f.files.storage->write_lock_snippets());
  const std::string lock = as_json("Lock error: poisoned lock: another task failed inside");
  for (const auto& [command, payload] : std::vector<std::pair<std::string, std::string>>{
           {"bulk_set_snippets_disabled_by_tag", R"({"tag":"Work","disabled":true})"},
           {"bulk_enable_only_snippets_with_tag", R"({"tag":"Work"})"},
           {"bulk_enable_all_snippets", "{}"},
           {"bulk_toggle_disabled_snippets", R"({"ids":["s1"]})"},
           {"bulk_delete_snippets", R"({"ids":["s1"]})"},
           {"bulk_restore_snippets", R"({"snippets":[]})"},
           {"bulk_add_tags_snippets", R"({"ids":["s1"],"tags":["a"]})"},
           {"bulk_remove_tags_snippets", R"({"ids":["s1"],"tags":["Work"]})"}}) {
    EXPECT_EQ(f.invoke(command, payload)->json(), lock) << command;
  }
  EXPECT_EQ(f.files.read("snippets.json"), kSnippetsFile);
  EXPECT_FALSE(f.files.read("tombstones.json"));
}

struct KindCase {
  std::string_view file;
  // The type written into this kind's tombstones, which tells equal ids of different stores apart.
  std::string_view file_type;
  std::string record;  // id r1, tag Work, enabled
  std::string_view restore_key;
  std::vector<std::string_view> commands;  // in the order below, each counting 1
};

// Each kind holds one record, and each command must change it for the reply to be 1. The order is
// therefore part of the test: off by tag, on by enable all, off by the unknown tag "zzz", on by
// toggle, then b added, b removed, the record deleted and restored. Moving a step can turn a count
// into 0.
TEST(BulkKindsTest, EveryKindsCommandsWorkOnItsOwnStore) {
  const std::string stamps = R"("tags":["Work"],"createdAt":"c","updatedAt":"u","useCount":0)";
  const std::vector<KindCase> kinds = {
      {"snippets.json",
       "Snippets",
       R"({"id":"r1","name":"n","abbreviation":"a","content":"c",)" + stamps + "}",
       "snippets",
       {"bulk_set_snippets_disabled_by_tag", "bulk_enable_all_snippets",
        "bulk_enable_only_snippets_with_tag", "bulk_toggle_disabled_snippets",
        "bulk_add_tags_snippets", "bulk_remove_tags_snippets", "bulk_delete_snippets",
        "bulk_restore_snippets"}},
      {"genius_snippets.json",
       "GeniusSnippets",
       R"({"id":"r1","abbreviation":"a","template":"t",)" + stamps + "}",
       "snippets",
       {"bulk_set_genius_disabled_by_tag", "bulk_enable_all_genius",
        "bulk_enable_only_genius_with_tag", "bulk_toggle_disabled_genius", "bulk_add_tags_genius",
        "bulk_remove_tags_genius", "bulk_delete_genius", "bulk_restore_genius"}},
      {"power_snippets.json",
       "PowerSnippets",
       R"({"id":"r1","abbreviation":"a","elements":[],)" + stamps + "}",
       "snippets",
       {"bulk_set_power_disabled_by_tag", "bulk_enable_all_power",
        "bulk_enable_only_power_with_tag", "bulk_toggle_disabled_power", "bulk_add_tags_power",
        "bulk_remove_tags_power", "bulk_delete_power", "bulk_restore_power"}},
      {"unprotected_passwords.json",
       "UnprotectedPasswords",
       R"({"id":"r1","name":"n","abbreviation":"a","password":"p",)" + stamps + "}",
       "passwords",
       {{},
        {},
        {},
        "bulk_toggle_disabled_unprotected_passwords",
        "bulk_add_tags_unprotected_passwords",
        "bulk_remove_tags_unprotected_passwords",
        "bulk_delete_unprotected_passwords",
        "bulk_restore_unprotected_passwords"}},
  };
  for (const KindCase& kind : kinds) {
    SCOPED_TRACE(kind.file);
    // A new data folder for each kind, so that a file of another kind found at the end can only
    // have been written by this kind's commands.
    CommandFixture f;
    add_all_commands(f.dispatcher);
    const std::string list_key =
        kind.file_type == "UnprotectedPasswords" ? "passwords" : "snippets";
    f.files.write(kind.file, R"({")" + list_key + R"(":[)" + kind.record + "]," +
                                 testing_support::kSettingsMember + "}");
    // Matched to kind.commands by index, so both lists must keep the same order and length. The
    // passwords have no commands for the first three places and leave them empty instead of
    // shortening the list.
    const std::vector<std::string> payloads = {
        R"({"tag":"Work","disabled":true})",
        "{}",
        R"({"tag":"zzz"})",
        R"({"ids":["r1"]})",
        R"({"ids":["r1"],"tags":["b"]})",
        R"({"ids":["r1"],"tags":["b"]})",
        R"({"ids":["r1"]})",
        R"({")" + std::string(kind.restore_key) + R"(":[)" + kind.record + "]}"};
    for (std::size_t i = 0; i < kind.commands.size(); ++i) {
      if (kind.commands[i].empty()) continue;
      const auto reply = f.invoke(kind.commands[i], payloads[i]);
      EXPECT_EQ(reply->json(), "1") << kind.commands[i];
      if (kind.commands[i].starts_with("bulk_delete")) {
        EXPECT_EQ(sync::load_tombstones(f.files.dir_.path()),
                  (std::vector<sync::Tombstone>{
                      {"r1", std::string(kStart), std::string(kind.file_type)}}));
      }
    }
    // The last command restored r1, which must have taken back the tombstone checked just after
    // the delete.
    EXPECT_TRUE(sync::load_tombstones(f.files.dir_.path()).empty());
    EXPECT_NE(f.files.read(kind.file)->find(R"("r1")"), std::string::npos);
    for (std::string_view other : {"snippets.json", "genius_snippets.json", "power_snippets.json",
                                   "unprotected_passwords.json"}) {
      if (other != kind.file) {
        EXPECT_FALSE(f.files.read(other)) << other;
      }
    }
  }
}

}  // namespace
}  // namespace quillet::commands
