/*
 * Runs the stores against real files in the fixture's folder: changes, deletions, reloads and
 * settings replacements go in through Storage or Store, and the outcome is read back from the
 * files, from a second Storage on the same folder or from published snapshots. Time comes from the
 * fixture's clock, which the tests advance by hand, so timestamps can be compared exactly. The
 * later tests put a Store on a record type that counts its live objects and destructions, to see
 * when and on which thread snapshots are freed. Those counters are global, so a store must be gone
 * before the next test counts.
 */
#include "storage/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bookkeeping/sync_state.h"
#include "bookkeeping/tombstones.h"
#include "core/executor.h"
#include "core/log.h"
#include "storage/storage.h"
#include "storage/support/storage_fixture.h"

namespace quillet::storage {
namespace {

namespace fs = std::filesystem;
using testing_support::make_snippet;
using testing_support::StorageFixture;

// Adds snippets through the calling order of a change and saves.
void add_snippets(Storage& storage, const std::vector<Snippet>& snippets) {
  // A failed ASSERT in a helper leaves only the helper; the calling test goes on. An empty list
  // still makes a change and a save, which one test below uses to write out what is in memory.
  ASSERT_TRUE(storage.snippets_store()
                  .change([&](SnippetData& root) {
                    for (const auto& s : snippets) root.snippets.push_back(s);
                  })
                  .ok());
}

// The order of directory_iterator is unspecified, hence the sort. Folders are listed as well as
// files.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SnippetStore, MissingFileGivesDefaultsAndCreatesNothing) {
  StorageFixture f;
  auto snippets = f.storage->snapshot_snippets();
  ASSERT_TRUE(snippets.ok());
  EXPECT_TRUE(snippets->empty());
  EXPECT_EQ(*f.storage->current_settings(), default_settings());
  // Reading alone must leave no trace, neither a snippets.json with the defaults nor any
  // bookkeeping file.
  EXPECT_TRUE(files_in(f.dir_.path()).empty());
}

TEST(SnippetStore, SaveWritesFileAndReloadReadsIt) {
  StorageFixture f;
  add_snippets(*f.storage, {make_snippet("a"), make_snippet("b")});
  auto text = f.read("snippets.json");
  ASSERT_TRUE(text);
  // Pins the indented layout, two spaces per level, with `snippets` as the first member.
  EXPECT_TRUE(text->starts_with("{\n  \"snippets\": [\n"));
  // A new Storage holds nothing in memory, so the snippets it returns must have come from the
  // file.
  auto again = f.fresh_storage();
  auto snippets = again->snapshot_snippets();
  ASSERT_TRUE(snippets.ok());
  ASSERT_EQ(snippets->size(), 2u);
  EXPECT_EQ((*snippets)[1].id, "b");
}

// Unusable files at first use: the store starts from the defaults and the
// file is kept under a new name instead of being overwritten by the next save.
TEST(SnippetStore, UnusableFileIsMovedAsideAndStoreStartsEmpty) {
  struct Case {
    const char* what;
    std::string text;
    const char* logged_reason;
  };
  // The byte-order mark case also has empty settings, yet the mark is the expected reason, so it
  // has to be noticed before any field is read. In the third case the object itself is complete,
  // and only the trailing `x` makes the file unusable.
  const std::vector<Case> cases = {
      {"no settings", R"({"snippets": []})", "missing field `settings`"},
      {"byte-order mark", "\xEF\xBB\xBF{\"snippets\": [], \"settings\": {}}", "byte-order mark"},
      {"text after the root",
       R"({"snippets": [], "settings": {"triggerDelay": 1, "maxSuggestions": 2, "autoStart": true, "showTrayIcon": true, "snippetsPath": "", "expandOnType": false}} x)",
       "line 1"},
      {"not UTF-8", "{\"snippets\": [], \"x\": \"\xFF\"}", "UTF-8"},
      {"not JSON", "snippets", "line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StorageFixture f;
    // Writing the file after the Storage was made works because loading waits for the first use,
    // here snapshot_snippets. The log capture has to start before that call too.
    f.write("snippets.json", c.text);
    core::LogCapture log;
    auto snippets = f.storage->snapshot_snippets();
    // The log line says why the file was moved aside.
    ASSERT_EQ(log.err_lines().size(), 1u);
    EXPECT_NE(log.err_lines()[0].find(c.logged_reason), std::string::npos) << log.err_lines()[0];
    ASSERT_TRUE(snippets.ok());
    EXPECT_TRUE(snippets->empty());
    EXPECT_EQ(*f.storage->current_settings(), default_settings());
    EXPECT_FALSE(f.read("snippets.json"));
    auto names = files_in(f.dir_.path());
    // One name in the folder means the file was renamed, not copied, and that no new snippets.json
    // was written yet.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("snippets.json.unreadable-"));
    EXPECT_EQ(f.read(names[0]), c.text);

    // The save after the move creates a new snippets.json and must leave the file that was set
    // aside alone.
    add_snippets(*f.storage, {make_snippet("a")});
    EXPECT_EQ(f.read(names[0]), c.text);
  }
}

// A snippets.json with `snippets` and the six required settings; `owner`
// is put in as is (e.g. `, "ownerId": "u1"`).
std::string snippets_file(const std::string& snippets, const std::string& owner = "") {
  // Both arguments are inserted unparsed: `snippets` is empty or holds objects joined by commas,
  // and `owner` must bring its own leading comma.
  return R"({"snippets": [)" + snippets +
         R"(], "settings": {"triggerDelay": 100, "maxSuggestions": 5, "autoStart": false,)"
         R"( "showTrayIcon": true, "snippetsPath": "", "expandOnType": false})" +
         owner + "}";
}

const std::string kStoredSnippet =
    R"({"id": "s1", "name": "n", "abbreviation": "a", "content": "c", "tags": [],)"
    R"( "createdAt": "t", "updatedAt": "t", "useCount": 1})";

// What the file says about the owner after a save, given the file's owner id
// before and who is signed in; the store's own owner id never changes.
TEST(SnippetStore, OwnerIdOfSavedFile) {
  struct Case {
    const char* what;
    std::string file;
    std::optional<std::string> signed_in;
    // Empty means that the key must be absent from the saved text.
    std::optional<std::string> written_owner;
    std::optional<std::string> store_owner;
  };
  const std::vector<Case> cases = {
      {"file owner, nobody signed in", snippets_file(kStoredSnippet, R"(, "ownerId": "u1")"),
       std::nullopt, "u1", "u1"},
      {"file owner, other account signed in", snippets_file(kStoredSnippet, R"(, "ownerId": "u1")"),
       "u2", "u1", "u1"},
      {"no owner, account signed in", snippets_file(kStoredSnippet), "u2", "u2", std::nullopt},
      {"null owner, account signed in", snippets_file(kStoredSnippet, R"(, "ownerId": null)"), "u2",
       "u2", std::nullopt},
      {"no owner, nobody signed in", snippets_file(kStoredSnippet), std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StorageFixture f;
    f.write("snippets.json", c.file);
    if (c.signed_in) f.sign_in(*c.signed_in);
    // This first use loads the file and then appends to it, which is why two snippets are expected
    // below.
    add_snippets(*f.storage, {make_snippet("s2")});
    auto written = parse_snippet_data(*f.read("snippets.json"));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->owner_id, c.written_owner);
    EXPECT_EQ(written->snippets.size(), 2u);
    // The signed-in account goes into the written text only. With no owner in the file and "u2"
    // signed in, the file ends up with "u2" while the root in memory still has none.
    EXPECT_EQ((*f.storage->read_lock_snippets())->root().owner_id, c.store_owner);
    // The parsed owner would be empty for a written null as well, so the text itself is searched
    // for the key.
    if (!c.written_owner) {
      EXPECT_EQ(f.read("snippets.json")->find("ownerId"), std::string::npos);
    }
  }
}

TEST(SnippetStore, ArrayFormOfRootLoads) {
  StorageFixture f;
  // Root, snippet and settings are all arrays here. The 7 in the snippet's ninth place is the use
  // count, the settings hold just the six required values, and "u9" in the root's third place is
  // the owner.
  f.write("snippets.json", R"([[["s1", "n", "a", null, "c", [], "t", "t", 7]],)"
                           R"( [100, 5, false, true, "", false], "u9"])");
  auto snippets = f.storage->snapshot_snippets();
  ASSERT_TRUE(snippets.ok());
  ASSERT_EQ(snippets->size(), 1u);
  EXPECT_EQ((*snippets)[0].use_count, 7u);
  EXPECT_EQ((*f.storage->read_lock_snippets())->root().owner_id, "u9");
}

TEST(SnippetStore, WriterFailingInsideBreaksStoreForGood) {
  StorageFixture f;
  add_snippets(*f.storage, {make_snippet("a")});
  const auto before = f.read("snippets.json");
  try {
    auto guard = f.storage->write_lock_snippets();
    ASSERT_TRUE(guard.ok());
    // The exception unwinds the scope and destroys the guard while it is in flight. That marks the
    // store as broken; a guard that goes away normally does not.
    guard->list().push_back(make_snippet("b"));
    throw std::runtime_error("worker failed");
  } catch (const std::runtime_error&) {
  }
  const std::string lock_text = "Lock error: poisoned lock: another task failed inside";
  EXPECT_EQ(f.storage->snapshot_snippets().error().text(), lock_text);
  EXPECT_EQ(f.storage->find_snippet("a").error().text(), lock_text);
  EXPECT_EQ(f.storage->current_settings().error().text(), lock_text);
  EXPECT_EQ(f.storage->replace_settings(default_settings()).error().text(), lock_text);
  EXPECT_EQ(f.storage->write_lock_snippets().error().text(), lock_text);
  // A reload reads the file anew but does not repair the store, so the error lasts as long as this
  // Storage does.
  EXPECT_EQ(f.storage->reload_snippets().error().text(), lock_text);
  EXPECT_EQ(f.storage->snippets_store().delete_one("a").error().text(), lock_text);
  // Initialisation puts its own prefix in front of the same cause, in place of "Lock error: ".
  EXPECT_EQ(f.storage->init_storage().error().text(),
            "Failed to init storage: poisoned lock: another task failed inside");
  // The half-done change must not reach the disk: "b" was pushed to the guard's list but never
  // saved.
  EXPECT_EQ(f.read("snippets.json"), before);
}

TEST(SnippetStore, ReloadAfterFileDeletedRestoresDefaults) {
  StorageFixture f;
  Settings custom = default_settings();
  // Must differ from the default, which is 5, or the return to the defaults below would not show.
  custom.max_suggestions = 9;
  ASSERT_TRUE(f.storage->replace_settings(custom).ok());
  add_snippets(*f.storage, {make_snippet("a")});
  auto earlier = f.storage->snapshot_snippets();
  fs::remove(f.file("snippets.json"));
  ASSERT_TRUE(f.storage->reload_snippets().ok());
  EXPECT_TRUE(f.storage->snapshot_snippets()->empty());
  EXPECT_EQ(*f.storage->current_settings(), default_settings());
  // The list taken before the reload is the caller's own copy, so it keeps its snippet when the
  // store goes back to empty.
  EXPECT_EQ(earlier->size(), 1u);
  // Falling back to the defaults happens in memory only; the reload does not create the file
  // again.
  EXPECT_FALSE(f.read("snippets.json"));
}

TEST(SnippetStore, FailedReloadKeepsContentAndPreservesFile) {
  StorageFixture f;
  add_snippets(*f.storage, {make_snippet("a")});
  f.write("snippets.json", "{broken");
  auto reloaded = f.storage->reload_snippets();
  ASSERT_FALSE(reloaded.ok());
  EXPECT_TRUE(reloaded.error().text().starts_with("Failed to reload data: "));
  // The content loaded earlier stays in use when the new text cannot be parsed, so the user's
  // snippets remain available.
  EXPECT_EQ(f.storage->snapshot_snippets()->size(), 1u);
  add_snippets(*f.storage, {make_snippet("b")});
  bool preserved = false;
  for (const auto& name : files_in(f.dir_.path())) {
    // The end of the name is not fixed, so the file is found by its prefix. The search comes after
    // the save above because what counts is that the broken text outlives it.
    if (name.starts_with("snippets.json.unreadable-")) preserved = f.read(name) == "{broken";
  }
  EXPECT_TRUE(preserved);
}

// The sync side may reload a store that nothing has used yet: the unusable
// file is reported as such, not taken for a missing one.
TEST(SnippetStore, ReloadOfUnusedStoreReportsUnusableFile) {
  StorageFixture f;
  f.write("snippets.json", "{broken");
  auto reloaded = f.storage->reload_snippets();
  ASSERT_FALSE(reloaded.ok());
  EXPECT_TRUE(reloaded.error().text().starts_with("Failed to reload data: "));
  // After the failed reload the store is usable and holds the defaults, just as after an unusable
  // file at first use.
  EXPECT_TRUE(f.storage->snapshot_snippets()->empty());
  EXPECT_EQ(*f.storage->current_settings(), default_settings());
  const auto names = files_in(f.dir_.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(f.read(names[0]), "{broken");
  // The unusable file was renamed by the first reload, so this one finds no file, which counts as
  // the defaults and not as an error.
  EXPECT_TRUE(f.storage->reload_snippets().ok());
}

TEST(SnippetStore, LookupsCopyAndReturnFirstOfEqualIds) {
  StorageFixture f;
  Snippet first = make_snippet("dup", "one");
  Snippet second = make_snippet("dup", "two");
  add_snippets(*f.storage, {first, second});
  auto found = f.storage->find_snippet("dup");
  // There are two layers: the outer one reports a store error, the inner one is empty when no
  // snippet has the id. Both have to be checked before the double dereference.
  ASSERT_TRUE(found.ok() && *found);
  EXPECT_EQ((*found)->abbreviation, "one");
  // Ids are compared exactly, including case; an unknown id is an empty result, not an error.
  EXPECT_FALSE(*f.storage->find_snippet("DUP"));

  auto copy = f.storage->snapshot_snippets();
  (*copy)[0].abbreviation = "changed";
  auto settings = f.storage->current_settings();
  settings->max_suggestions = 99;
  EXPECT_EQ((*f.storage->snapshot_snippets())[0].abbreviation, "one");
  EXPECT_EQ(f.storage->current_settings()->max_suggestions, 5u);
  // The id index belongs to one published snapshot: a change is seen at once.
  ASSERT_TRUE(f.storage->snippets_store()
                  .change([](SnippetData& root) {
                    root.snippets.insert(root.snippets.begin(), make_snippet("dup", "zero"));
                  })
                  .ok());
  // Asked twice so that the first lookup on the new snapshot and a repeated one must both give the
  // record now in front.
  EXPECT_EQ((*f.storage->find_snippet("dup"))->abbreviation, "zero");
  EXPECT_EQ((*f.storage->find_snippet("dup"))->abbreviation, "zero");
}

TEST(SnippetStore, DeletingAnIdTwiceLeavesOneTombstoneAtTheEnd) {
  StorageFixture f;
  // Starts with an entry for the same id under another file type, to show that a deletion replaces
  // it as well instead of adding a second entry for "x".
  ASSERT_TRUE(
      sync::save_tombstones(f.dir_.path(), {{"x", "2026-01-01T00:00:00+00:00", "Templates"},
                                            {"other", "2026-01-01T00:00:00+00:00", "Snippets"}})
          .ok());
  auto& store = f.storage->snippets_store();
  add_snippets(*f.storage, {make_snippet("x"), make_snippet("x")});
  // Takes out both records with the id. If only one went, a record would be left over and the
  // emptiness check at the end would fail.
  EXPECT_TRUE(*store.delete_one("x"));
  f.clock.advance(std::chrono::seconds(5));
  add_snippets(*f.storage, {make_snippet("x")});
  EXPECT_TRUE(*store.delete_one("x"));
  // Deleting an unknown id succeeds with false and records nothing, so the count below stays at
  // two.
  EXPECT_FALSE(*store.delete_one("missing"));

  const auto tombstones = sync::load_tombstones(f.dir_.path());
  // The old entry for "x" is dropped and the new one appended, so the order turns from x, other
  // into other, x. The time is that of the second deletion, five seconds after the clock's start
  // at 09:00:00.250.
  ASSERT_EQ(tombstones.size(), 2u);
  EXPECT_EQ(tombstones[0].id, "other");
  EXPECT_EQ(tombstones[1].id, "x");
  EXPECT_EQ(tombstones[1].file_type, "Snippets");
  EXPECT_EQ(tombstones[1].deleted_at, "2026-03-14T09:00:05.250+00:00");
  EXPECT_TRUE(f.storage->snapshot_snippets()->empty());
}

// A save fails when snippets.json cannot be replaced (here a folder stands in
// its place after the first load).
TEST(SnippetStore, FailedSaveKeepsChangeInMemoryAndStillRecordsTombstone) {
  StorageFixture f;
  add_snippets(*f.storage, {make_snippet("a"), make_snippet("b")});
  fs::remove(f.file("snippets.json"));
  // Removed so that its return would show a failed save being recorded as a pending change; the
  // check further down expects it to stay away.
  fs::remove(f.file("sync_state.json"));
  // A file cannot be renamed over a folder, so each save fails until the folder is removed.
  fs::create_directory(f.file("snippets.json"));

  auto deleted = f.storage->snippets_store().delete_one("a");
  ASSERT_FALSE(deleted.ok());
  EXPECT_TRUE(deleted.error().text().starts_with("Save error: "));
  // The tombstone is written although the save failed. The snippet is already gone from memory,
  // and a later save will leave it out of the file too.
  const auto tombstones = sync::load_tombstones(f.dir_.path());
  ASSERT_EQ(tombstones.size(), 1u);
  EXPECT_EQ(tombstones[0].id, "a");

  Settings custom = default_settings();
  custom.play_sound = true;
  auto replaced = f.storage->replace_settings(custom);
  ASSERT_FALSE(replaced.ok());
  EXPECT_TRUE(replaced.error().text().starts_with("Save error: "));
  EXPECT_TRUE(f.storage->current_settings()->play_sound);
  // The deletion took effect in memory: of "a" and "b" one is left, although neither save reached
  // the disk.
  EXPECT_EQ(f.storage->snapshot_snippets()->size(), 1u);
  EXPECT_FALSE(f.read("sync_state.json"));

  fs::remove(f.file("snippets.json"));
  // An empty change is enough to write the whole content, so the earlier deletion and the new
  // settings both reach the file with this save.
  add_snippets(*f.storage, {});
  auto written = parse_snippet_data(*f.read("snippets.json"));
  ASSERT_TRUE(written.ok());
  EXPECT_TRUE(written->settings.play_sound);
  EXPECT_EQ(written->snippets.size(), 1u);
}

TEST(SnippetStore, SavesLeaveOnePendingChangeOfTheKind) {
  StorageFixture f;
  for (int i = 0; i < 3; ++i) {
    // Three saves one second apart end at 09:00:03.250. The single entry must carry that time, so
    // a later save replaces the earlier entry instead of being skipped.
    f.clock.advance(std::chrono::seconds(1));
    add_snippets(*f.storage, {make_snippet(std::to_string(i))});
  }
  const sync::SyncState state = sync::load_sync_state(f.dir_.path());
  ASSERT_EQ(state.pending_changes.size(), 1u);
  EXPECT_EQ(state.pending_changes[0].file_type, sync::FileType::Snippets);
  EXPECT_EQ(state.pending_changes[0].timestamp, "2026-03-14T09:00:03.250+00:00");
  EXPECT_EQ(state.pending_changes[0].id.size(), 36u);
}

TEST(SnippetStore, UseCountRaiseStopsAtLargestValue) {
  StorageFixture f;
  Snippet full = make_snippet("full");
  // One below the 32-bit maximum: the first raise reaches 4294967295, and the second must stay
  // there instead of wrapping to 0.
  full.use_count = 4294967294u;
  add_snippets(*f.storage, {full});
  auto& store = f.storage->snippets_store();
  ASSERT_TRUE(store.bump_use_count("full").ok());
  ASSERT_TRUE(store.bump_use_count("full").ok());
  // Raising the count of an id that does not exist is not an error.
  ASSERT_TRUE(store.bump_use_count("none").ok());
  EXPECT_EQ((*f.storage->find_snippet("full"))->use_count, 4294967295u);
  auto again = f.fresh_storage();
  EXPECT_EQ((*again->find_snippet("full"))->use_count, 4294967295u);
}

TEST(SnippetStore, SnapshotsArePublishedPerChange) {
  StorageFixture f;
  auto& store = f.storage->snippets_store();
  // Keeping the pointer keeps this version alive, so it can be compared after later changes. Its
  // content stays empty even after "a" is added.
  auto before = *store.read();
  add_snippets(*f.storage, {make_snippet("a")});
  auto after = *store.read();
  // Only growth is required, not a step of one, so versions may skip numbers.
  EXPECT_GT(after->version(), before->version());
  EXPECT_TRUE(before->root().snippets.empty());
  EXPECT_EQ(after->root().snippets.size(), 1u);
  // Compares pointers: without a change in between, two reads return the same snapshot object.
  EXPECT_EQ(*store.read(), after);

  { auto guard = store.write_lock(); }
  // A write lock that is taken and released without touching the content publishes nothing.
  EXPECT_EQ(*store.read(), after);

  // Counts how often an index is really made; a second request on the same snapshot must return
  // the stored result without calling the function.
  int builds = 0;
  auto count = [&](const SnippetData& root) {
    ++builds;
    return root.snippets.size();
  };
  EXPECT_EQ(after->index<std::size_t>(count), 1u);
  EXPECT_EQ(after->index<std::size_t>(count), 1u);
  EXPECT_EQ(builds, 1);

  // Each index type has its own slot on the same snapshot.
  auto first_abbreviation = [&](const SnippetData& root) {
    ++builds;
    return root.snippets.front().id;
  };
  EXPECT_EQ(after->index<std::string>(first_abbreviation), "a");
  EXPECT_EQ(after->index<std::string>(first_abbreviation), "a");
  // The size index is still there after the string index was made, so the total is 2 builds for
  // five requests.
  EXPECT_EQ(after->index<std::size_t>(count), 1u);
  EXPECT_EQ(builds, 2);
}

// The listeners hear of every replacement of the settings, also one whose
// save failed (the new settings are in effect), and of nothing else.
TEST(SnippetStore, SettingsListenersHearOfEveryReplacement) {
  StorageFixture f;
  int heard = 0;
  f.storage->add_settings_listener([&] { ++heard; });
  Settings custom = default_settings();
  custom.vault_stay_unlocked = true;
  ASSERT_TRUE(f.storage->replace_settings(custom).ok());
  EXPECT_EQ(heard, 1);
  add_snippets(*f.storage, {make_snippet("a")});
  EXPECT_EQ(heard, 1);
  ASSERT_TRUE(f.storage->reload_snippets().ok());
  // A successful reload counts as a replacement even though the file holds the same settings as
  // before.
  EXPECT_EQ(heard, 2);

  f.write("snippets.json", "{broken");
  EXPECT_FALSE(f.storage->reload_snippets().ok());
  EXPECT_EQ(heard, 2);
  // The failed reload may already have renamed the file; remove does not throw for a path that
  // does not exist, so either state is fine here.
  fs::remove(f.file("snippets.json"));
  fs::create_directory(f.file("snippets.json"));
  EXPECT_FALSE(f.storage->replace_settings(default_settings()).ok());
  EXPECT_EQ(heard, 3);
  EXPECT_EQ(*f.storage->current_settings(), default_settings());
}

TEST(SnippetStore, StaleTemporaryFilesGoAtFirstLoad) {
  StorageFixture f;
  f.write(".snippets.json.tmp-Ab12Cd", "{\"snippets\": [");
  f.write(".templates.json.tmp-Ab12Cd", "{\"templates\": [");
  // Loads the snippets store alone. Leftovers are recognised by the file name they contain, so a
  // store clears its own and leaves those of the others.
  ASSERT_TRUE(f.storage->init_storage().ok());
  EXPECT_FALSE(f.read(".snippets.json.tmp-Ab12Cd"));
  EXPECT_TRUE(f.read(".templates.json.tmp-Ab12Cd"));  // until its own store loads
  ASSERT_TRUE(f.storage->init_templates_storage().ok());
  EXPECT_FALSE(f.read(".templates.json.tmp-Ab12Cd"));
}

// A store of records that count their destructions on the thread that runs
// them, so that who frees a snapshot (and when) can be seen, and how many of
// them live; the destruction of a record with the id "watched" runs
// g_on_destruction once.
thread_local int t_destructions = 0;
// Atomic because records are created and destroyed on several threads; the destruction counter is
// separate for each thread and needs no such care.
std::atomic<int> g_live{0};
// Not synchronised, so it must be set and cleared while no other thread is destroying records.
std::function<void()> g_on_destruction;

// The constructors raise the live count and the destructor lowers it. Assignment leaves it alone
// because it creates no object.
struct CountedRecord {
  std::string id;
  std::uint32_t use_count = 0;

  CountedRecord() { ++g_live; }
  explicit CountedRecord(std::string record_id) : id(std::move(record_id)) { ++g_live; }
  CountedRecord(const CountedRecord& other) : id(other.id), use_count(other.use_count) { ++g_live; }
  // A moved-from record is still an object that will be destroyed, so a move counts up like a
  // copy. The noexcept lets a growing vector move its records instead of copying them.
  CountedRecord(CountedRecord&& other) noexcept
      : id(std::move(other.id)), use_count(other.use_count) {
    ++g_live;
  }
  CountedRecord& operator=(const CountedRecord&) = default;
  CountedRecord& operator=(CountedRecord&&) = default;
  ~CountedRecord() {
    --g_live;
    ++t_destructions;
    // The exchange empties the global before the call, so another "watched" record destroyed
    // during the call does not start it again.
    if (id == "watched" && g_on_destruction) std::exchange(g_on_destruction, nullptr)();
  }

  // Names the members for reading and writing JSON, which the store needs to save and load this
  // type.
  static auto describe() {
    using namespace core::fields;
    return record<CountedRecord>("CountedRecord", field("id", &CountedRecord::id),
                                 field("useCount", &CountedRecord::use_count));
  }
};

struct CountedRoot {
  std::vector<CountedRecord> records;
  std::optional<std::string> owner_id;

  static auto describe() {
    using namespace core::fields;
    return record<CountedRoot>("CountedRoot", field("records", &CountedRoot::records),
                               optional("ownerId", &CountedRoot::owner_id));
  }
};

// Tells Store which root to hold, which member is the record list and where to save it. It borrows
// the Snippets file type for the sync bookkeeping, while its own file name keeps it away from
// snippets.json.
struct CountedKind {
  using Root = CountedRoot;
  static constexpr std::string_view file_name = "counted.json";
  static constexpr sync::FileType file_type = sync::FileType::Snippets;
  static constexpr auto list = &CountedRoot::records;
  static Root empty_root() { return {}; }
};

// Appends exactly `records` records to those already there: a value of 3 adds "1", "2" and then
// last_id, and a value of 1 adds last_id alone.
void fill(Store<CountedKind>& store, int records, const char* last_id = "last") {
  ASSERT_TRUE(store
                  .change([&](CountedRoot& root) {
                    // Growing once up front keeps emplace_back from moving records again while the
                    // total stays within 2048; the tests here reach 1002 at most.
                    root.records.reserve(2048);
                    for (int i = 1; i < records; ++i) root.records.emplace_back(std::to_string(i));
                    root.records.emplace_back(last_id);
                  })
                  .ok());
}

// A reader that lets go of a snapshot a writer has replaced runs none of its
// destructors: the writer frees it at its next publication.
TEST(StoreSnapshots, AReaderNeverFreesASnapshot) {
  StorageFixture f;
  Store<CountedKind> store(f.storage->services());
  fill(store, 1000);

  // The two promises fix the order: the reader holds its snapshot before the writer replaces it,
  // and lets go only after the replacement.
  std::promise<void> holding;
  std::promise<void> replaced;
  int reader_destructions = -1;
  std::thread reader([&] {
    auto snapshot = *store.read();
    ASSERT_EQ(snapshot->root().records.size(), 1000u);
    holding.set_value();
    replaced.get_future().wait();
    // Read on the reader's own thread, so the difference covers only destructors that thread runs
    // and not the writer's.
    const int before = t_destructions;
    snapshot.reset();
    reader_destructions = t_destructions - before;
  });
  holding.get_future().wait();
  fill(store, 1);  // replaces the snapshot the reader holds
  replaced.set_value();
  // The join puts the reader's write to the plain int before the check below.
  reader.join();
  EXPECT_EQ(reader_destructions, 0);

  const int before = t_destructions;
  fill(store, 1);  // the next publication frees it, here
  EXPECT_GE(t_destructions - before, 1000);
}

// The snapshot a publication replaces is freed after the lock that readers
// take is released: a reader asking meanwhile gets its answer.
TEST(StoreSnapshots, ReadersDoNotWaitWhileAReplacedSnapshotIsFreed) {
  StorageFixture f;
  Store<CountedKind> store(f.storage->services());
  fill(store, 1000, "watched");
  // Declared outside the callback because a future from std::async waits in its destructor for the
  // task. Inside, a reader blocked by the lock would hold up the callback, and with it the release
  // of that lock.
  std::future<bool> read_meanwhile;
  bool answered = false;
  g_on_destruction = [&] {
    read_meanwhile = std::async(std::launch::async, [&] { return store.read().ok(); });
    // The limit turns a blocked reader into a failed check instead of a test that hangs.
    answered = read_meanwhile.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  };
  fill(store, 1);
  // If the record was not destroyed yet, the callback would still be set when the store goes away,
  // by which time the locals it refers to are gone.
  g_on_destruction = nullptr;
  EXPECT_TRUE(answered);
}

// Between changes the store holds its records once: in the published
// snapshot. A change works on a copy that becomes the next snapshot.
TEST(StoreSnapshots, BetweenChangesTheRecordsAreHeldOnce) {
  StorageFixture f;
  {
    Store<CountedKind> store(f.storage->services());
    fill(store, 1000);
    // Exactly 1000: neither a second working copy nor the first, empty snapshot adds to it.
    EXPECT_EQ(g_live.load(), 1000);
    // The count rises while the change works on its copy, and must be back at 1000 once the
    // replaced snapshot has been freed.
    ASSERT_TRUE(store.change([](CountedRoot& root) { root.records[0].use_count = 5; }).ok());
    EXPECT_EQ(g_live.load(), 1000);
    EXPECT_EQ((*store.read())->root().records[0].use_count, 5u);
    { auto untouched = store.write_lock(); }
    EXPECT_EQ(g_live.load(), 1000);
  }
  // The inner block ends the store first, so anything still counted here would be a leaked record.
  EXPECT_EQ(g_live.load(), 0);
}

// With a background executor, the snapshot a change replaced is freed there,
// not by the change.
TEST(StoreSnapshots, ABackgroundExecutorFreesTheReplacedSnapshots) {
  StorageFixture f;
  // Declared before the store so that it outlives it. Its tasks wait until run_all is called,
  // which lets the test look at the state before and after the freeing.
  core::SerialExecutor background;
  StoreServices services = f.storage->services();
  services.background = &background;
  {
    Store<CountedKind> store(services);
    fill(store, 1000);
    // Clears the tasks left by the first publication, so that only the next change's work is
    // waiting below.
    background.run_all();
    ASSERT_TRUE(store.change([](CountedRoot& root) { root.records[0].use_count = 5; }).ok());
    // The published 1000 records plus the 1000 of the replaced snapshot, whose freeing is still
    // queued.
    EXPECT_EQ(g_live.load(), 2000);
    background.run_all();
    EXPECT_EQ(g_live.load(), 1000);
  }
  EXPECT_EQ(g_live.load(), 0);
}

// The abbreviations of the snippets, joined: an index for the tests below.
struct Joined {
  std::string text;
};

// The comma after each abbreviation keeps different lists apart: "a" and "b" give "a,b,", while a
// single "ab" gives "ab,".
Joined join_abbreviations(const SnippetData& root) {
  Joined joined;
  for (const Snippet& s : root.snippets) joined.text += s.abbreviation + ",";
  return joined;
}

// Decides whether an index may be carried over. It looks only at what the index holds, so a change
// to a use count leaves the old index valid.
bool same_abbreviations(const SnippetData& next, const SnippetData& replaced) {
  return join_abbreviations(next).text == join_abbreviations(replaced).text;
}

// A prepared index is made for each snapshot before it is published, on the
// publishing thread, and carried over while a change leaves what it holds as
// it was; registering it loads no store, and a loaded store publishes its
// content again with the index.
TEST(StoreSnapshots, PreparedIndexesAreReadyAtPublicationAndCarriedWhileUnchanged) {
  StorageFixture f;
  auto& store = f.storage->unloaded_store<SnippetsKind>();
  // The count runs on across tests on the same thread, so only differences from this starting
  // value are compared.
  const std::uint64_t builds = index_builds_on_this_thread();
  store.prepare_index<Joined>(join_abbreviations, same_abbreviations);
  EXPECT_EQ(index_builds_on_this_thread(), builds);
  // Written after the index was registered but before the store's first use, so the first change
  // has to load "a" before it can add "b".
  f.write("snippets.json",
          *serialize_snippet_data(SnippetData{{make_snippet("a", "one")}, default_settings(), {}}));

  add_snippets(*f.storage, {make_snippet("b", "two")});
  const auto first = *store.read();
  ASSERT_NE(first->prepared<Joined>(), nullptr);
  EXPECT_EQ(first->prepared<Joined>()->text, "one,two,");
  // the first load's snapshot, then the change's
  EXPECT_EQ(index_builds_on_this_thread(), builds + 2);

  ASSERT_TRUE(store.bump_use_count("a").ok());
  const auto raised = *store.read();
  EXPECT_GT(raised->version(), first->version());
  // The same pointer, not just the same text: the raise published a new snapshot that shares the
  // earlier index.
  EXPECT_EQ(raised->prepared<Joined>(), first->prepared<Joined>());
  // Asking for the index by type returns the prepared one, so the function passed here is not run
  // and the build count stays put.
  EXPECT_EQ(&raised->index<Joined>(join_abbreviations), first->prepared<Joined>());
  EXPECT_EQ(index_builds_on_this_thread(), builds + 2);

  // Turns "two" into "2", so the comparison fails and this snapshot gets an index of its own: the
  // third build.
  ASSERT_TRUE(store.change([](SnippetData& root) { root.snippets[1].abbreviation = "2"; }).ok());
  const auto edited = *store.read();
  EXPECT_EQ(edited->prepared<Joined>()->text, "one,2,");
  EXPECT_EQ(index_builds_on_this_thread(), builds + 3);

  // A second index on the loaded store: the same records, published again.
  struct Count {
    std::size_t records;
  };
  store.prepare_index<Count>([](const SnippetData& root) { return Count{root.snippets.size()}; },
                             [](const SnippetData&, const SnippetData&) { return false; });
  const auto again = *store.read();
  EXPECT_GT(again->version(), edited->version());
  // Publishing again for a new index shares the same root object, so no record is copied even
  // though the version rises.
  EXPECT_EQ(again->shared_root(), edited->shared_root());
  ASSERT_NE(again->prepared<Count>(), nullptr);
  EXPECT_EQ(again->prepared<Count>()->records, 2u);
  EXPECT_EQ(again->prepared<Joined>(), edited->prepared<Joined>());
}

// The indexes of a change are made while its file is written, for the root
// that is then published, and an index may point into that root.
TEST(StoreSnapshots, AChangesIndexesAreMadeForTheRootItPublishes) {
  StorageFixture f;
  auto& store = f.storage->unloaded_store<SnippetsKind>();
  struct Pointing {
    const SnippetData* root;
    std::size_t records;
  };
  // Since the index keeps the root's address, it must not be carried over: it would point into the
  // replaced root. Hence the comparison that returns false.
  store.prepare_index<Pointing>(
      [](const SnippetData& root) {
        return Pointing{&root, root.snippets.size()};
      },
      [](const SnippetData&, const SnippetData&) { return false; });
  add_snippets(*f.storage, {make_snippet("a", "one")});
  ASSERT_TRUE(
      store.change([](SnippetData& root) { root.snippets.push_back(make_snippet("b")); }).ok());
  ASSERT_TRUE(store.delete_one("a").ok());
  const auto published = *store.read();
  // Equal addresses mean that the root was neither copied nor moved between making the index and
  // publishing.
  EXPECT_EQ(published->prepared<Pointing>()->root, &published->root());
  EXPECT_EQ(published->prepared<Pointing>()->records, 1u);
  EXPECT_EQ(parse_snippet_data(*f.read("snippets.json"))->snippets.size(), 1u);
}

// With a background executor, the raises of a burst are kept aside and saved
// once, a second after the first; in memory they show from then on.
TEST(SnippetStore, UseCountRaisesOfABurstAreSavedOnceASecondLater) {
  StorageFixture f;
  core::SerialExecutor saves;
  StoreServices services = f.storage->services();
  services.background = &saves;
  Storage storage(services);
  add_snippets(storage, {make_snippet("a"), make_snippet("b")});
  // Empties the queue of what the first change left there, so that pending() below counts only the
  // task of the burst.
  saves.run_all();
  const std::optional<std::string> before = f.read("snippets.json");
  fs::remove(f.file("sync_state.json"));

  for (const char* id : {"a", "b", "a", "missing", "a"}) {
    ASSERT_TRUE(storage.snippets_store().bump_use_count(id).ok());
  }
  // Five calls, one for an unknown id, leave a single task: the first raise queues it and the
  // others join it.
  EXPECT_EQ(saves.pending(), 1u);
  EXPECT_EQ(f.read("snippets.json"), before);
  // Still 0, because a raise that is kept aside is not part of the published snapshot until it is
  // saved.
  EXPECT_EQ((*storage.find_snippet("a"))->use_count, 0u);

  const auto slept = f.clock.slept();
  saves.run_all();
  // The task itself waits on the fixture's clock, so the second passes without real waiting.
  EXPECT_EQ(f.clock.slept() - slept, std::chrono::seconds(1));
  const auto written = parse_snippet_data(*f.read("snippets.json"));
  ASSERT_TRUE(written.ok());
  // The burst named "a" three times and "b" once, so one save has to carry the sums and not just
  // the last raise.
  EXPECT_EQ(written->snippets[0].use_count, 3u);
  EXPECT_EQ(written->snippets[1].use_count, 1u);
  EXPECT_EQ((*storage.find_snippet("a"))->use_count, 3u);
  EXPECT_EQ(sync::load_sync_state(f.dir_.path()).pending_changes.size(), 1u);

  // The next raise starts the next wait.
  ASSERT_TRUE(storage.snippets_store().bump_use_count("b").ok());
  EXPECT_EQ(saves.pending(), 1u);
  // Saves what is kept aside at once, without the wait, and takes "b" from 1 to 2.
  EXPECT_TRUE(storage.snippets_store().save_use_counts().ok());
  EXPECT_EQ((*storage.find_snippet("b"))->use_count, 2u);
  // The queued task still runs but finds nothing kept aside; counting the raise again would give
  // 3.
  saves.run_all();
  EXPECT_EQ((*storage.find_snippet("b"))->use_count, 2u);
}

}  // namespace
}  // namespace quillet::storage
