/*
 * Runs the stores for templates, genius snippets, power snippets and unprotected passwords against
 * real files in a fixture folder. Edits go through a store's change callback, which also saves,
 * and reads go through snapshots or lookups that return copies. A store loads its file on first
 * use and then keeps it in memory, so tests write a file before touching the store, or reload, or
 * open a second storage over the same folder. The rest covers the conversion of older template
 * content, an unreadable file and stores whose lock was poisoned.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "storage/snapshot_or_empty.h"
#include "storage/storage.h"
#include "storage/support/storage_fixture.h"
#include "bookkeeping/sync_state.h"

namespace quillet::storage {
namespace {

namespace fs = std::filesystem;
using testing_support::StorageFixture;

// Binary mode keeps the bytes unchanged, so the text can be compared with what is later read from
// disk. A file that cannot be opened gives an empty string, not an error, and the failure then
// appears in the caller's checks.
std::string fixture_text(const char* name) {
  std::ifstream in(std::string(QUILLET_FIXTURES "/records/") + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Everything except the two arguments is constant, so two calls with equal arguments give equal
// entries. The save test relies on this when it compares a reloaded entry as a whole.
GeniusSnippet genius(std::string id, std::string abbreviation) {
  return {.id = std::move(id),
          .abbreviation = std::move(abbreviation),
          .template_text = "Dear {{name}}",
          .tags = {},
          .created_at = "c",
          .updated_at = "u"};
}

// Letting elements default to none allows two entries with the same id to be told apart by their
// element count alone.
PowerSnippet power_snippet(std::string id, std::vector<PowerElement> elements = {}) {
  return {.id = std::move(id),
          .abbreviation = "pw",
          .elements = std::move(elements),
          .tags = {},
          .created_at = "c",
          .updated_at = "u"};
}

Template template_named(std::string id, bool disabled) {
  Template item;
  item.id = std::move(id);
  item.clipboard_data.plain_text = "text";
  item.disabled = disabled;
  return item;
}

TEST(TemplateStore, LoadConvertsOlderContentAndWritesTheFileOnce) {
  StorageFixture f;
  // The file has no owner, so a user is signed in to make it visible if the conversion wrongly
  // stamped the current user's id into it.
  f.sign_in("someone-else");
  f.write("templates.json", fixture_text("templates_with_content.json"));

  // The first snapshot loads the file, and that load does the converting and rewriting checked
  // below.
  auto templates = f.storage->templates_store().snapshot();
  ASSERT_TRUE(templates.ok());
  ASSERT_EQ(templates->size(), 3u);
  const Template& html = (*templates)[0];
  EXPECT_EQ(html.content, std::nullopt);
  // The HTML moves over as it was, and a plain text version is derived from it: each list item
  // becomes a line with a bullet, and the entity in R&amp;D is decoded to R&D.
  EXPECT_EQ(html.clipboard_data,
            (ClipboardData{.plain_text = "Jane Doe\n\u2022 Sales\n\u2022 R&D",
                           .html = "<p>Jane Doe</p><ul><li>Sales</li><li>R&amp;D</li></ul>"}));
  // The second template ends with neither content nor clipboard data: an empty content string is
  // dropped and not turned into an empty clipboard entry.
  EXPECT_EQ((*templates)[1].content, std::nullopt);
  EXPECT_TRUE((*templates)[1].clipboard_data.empty());
  // Old content beside clipboard data that is already filled is left alone, so the conversion does
  // not overwrite the newer text.
  EXPECT_EQ((*templates)[2].content, "<b>old</b>");
  EXPECT_EQ((*templates)[2].clipboard_data, ClipboardData{.plain_text = "new"});

  // Rewritten at once, with the owner id as read (none), and no sync change.
  const auto converted = f.read("templates.json");
  ASSERT_TRUE(converted);
  auto on_disk = parse_template_data(*converted);
  ASSERT_TRUE(on_disk.ok()) << on_disk.error().text();
  EXPECT_EQ(on_disk->templates, *templates);
  EXPECT_EQ(on_disk->owner_id, std::nullopt);
  EXPECT_EQ(converted->find("\"content\": \"\""), std::string::npos);
  // A change made through the store would be recorded for sync; the conversion must not be, or
  // merely loading would queue an upload.
  EXPECT_TRUE(sync::load_sync_state(f.dir_.path()).pending_changes.empty());

  // A second load finds nothing left to convert and leaves the file alone.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  // Moving the file time back a day makes any rewrite visible, even one that writes the same bytes
  // or happens within the clock's resolution.
  fs::last_write_time(f.file("templates.json"), old_time);
  // The first storage already holds the converted data in memory, so only a new one really reads
  // the file again.
  auto again = f.fresh_storage();
  ASSERT_TRUE(again->init_templates_storage().ok());
  EXPECT_EQ(*again->templates_store().snapshot(), *templates);
  EXPECT_EQ(fs::last_write_time(f.file("templates.json")), old_time);
  EXPECT_EQ(f.read("templates.json"), converted);
}

// Only the store's own loads write the conversion back, under its lock; a
// load on the side converts its copy and leaves the file alone.
TEST(TemplateStore, LoadTemplatesConvertsItsCopyAndWritesNothing) {
  StorageFixture f;
  const std::string original = fixture_text("templates_with_content.json");
  f.write("templates.json", original);
  auto loaded = f.storage->load_templates();
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  EXPECT_EQ(loaded->templates[0].content, std::nullopt);
  EXPECT_TRUE(loaded->templates[0].clipboard_data.html);
  EXPECT_EQ(f.read("templates.json"), original);
  // Initializing goes through the store's own load, so now the file does change. Both routes must
  // arrive at the same templates.
  ASSERT_TRUE(f.storage->init_templates_storage().ok());
  EXPECT_NE(f.read("templates.json"), original);
  EXPECT_EQ(*f.storage->templates_store().snapshot(), loaded->templates);
}

TEST(TemplateStore, ReloadConvertsToo) {
  StorageFixture f;
  // This snapshot makes the store load while there is no file, so it holds an empty list and would
  // not notice the file written next without a reload.
  ASSERT_TRUE(f.storage->templates_store().snapshot()->empty());
  f.write("templates.json", fixture_text("templates_with_content.json"));
  ASSERT_TRUE(f.storage->reload_templates().ok());
  EXPECT_TRUE(f.storage->templates_store().snapshot()->at(0).clipboard_data.html);
  // The markup itself is still in the file under the clipboard data, so the search includes the
  // content key.
  EXPECT_EQ(f.read("templates.json")->find("\"content\": \"<p>"), std::string::npos);
}

TEST(TemplateStore, EnabledSnapshotLeavesDisabledOut) {
  StorageFixture f;
  ASSERT_TRUE(f.storage->templates_store()
                  .change([](TemplateData& root) {
                    root.templates = {template_named("a", false), template_named("b", true),
                                      template_named("c", false)};
                  })
                  .ok());
  auto enabled = f.storage->snapshot_enabled_templates();
  ASSERT_TRUE(enabled.ok());
  ASSERT_EQ(enabled->size(), 2u);
  EXPECT_EQ((*enabled)[0].id, "a");
  EXPECT_EQ((*enabled)[1].id, "c");
  // Filtering works on the returned copy; the disabled template stays in the store.
  EXPECT_EQ(f.storage->templates_store().snapshot()->size(), 3u);
}

// The duplicate ids are deliberate. The first match in file order wins, and the entries differ in
// abbreviation or element count to show which one came back.
TEST(EntryStores, LookupsReturnACopyOfTheFirstEqualId) {
  StorageFixture f;
  ASSERT_TRUE(f.storage->genius_snippets_store()
                  .change([](GeniusSnippetData& root) {
                    root.snippets = {genius("x", "first"), genius("x", "second"), genius("X", "")};
                  })
                  .ok());
  EXPECT_EQ((*f.storage->find_genius_snippet("x"))->abbreviation, "first");
  // An unknown id is a successful result holding no entry, distinct from the error returned when
  // the store cannot be read.
  EXPECT_EQ(*f.storage->find_genius_snippet("y"), std::nullopt);

  PowerElement text{power::Text{.content = "hello"}};
  ASSERT_TRUE(f.storage->power_snippets_store()
                  .change([&](PowerSnippetData& root) {
                    root.snippets = {power_snippet("p", {text}), power_snippet("p")};
                  })
                  .ok());
  auto found = f.storage->find_power_snippet("p");
  ASSERT_TRUE(found.ok() && found->has_value());
  EXPECT_EQ((*found)->elements.size(), 1u);
  (*found)->elements.clear();
  // The copy returned above was emptied. Still finding one element proves that callers cannot
  // alter the store through a lookup result.
  EXPECT_EQ((*f.storage->find_power_snippet("p"))->elements.size(), 1u);
}

TEST(EntryStores, SavesWriteEachFileAndItsPendingChange) {
  StorageFixture f;
  f.sign_in("user-1");
  ASSERT_TRUE(f.storage->genius_snippets_store()
                  .change([](GeniusSnippetData& root) { root.snippets = {genius("g", "gg")}; })
                  .ok());
  ASSERT_TRUE(f.storage->power_snippets_store()
                  .change([](PowerSnippetData& root) { root.snippets = {power_snippet("p")}; })
                  .ok());
  ASSERT_TRUE(f.storage->unprotected_passwords_store()
                  .change([](UnprotectedPasswordData& root) {
                    UnprotectedPassword login;
                    login.id = "u";
                    login.password = crypto::SecretBytes::from_text("s3cret");
                    root.passwords = {login};
                  })
                  .ok());
  ASSERT_TRUE(f.storage->templates_store()
                  .change([](TemplateData& root) { root.templates = {template_named("t", false)}; })
                  .ok());

  // A second storage has nothing in memory, so these values must have gone through the files.
  auto again = f.fresh_storage();
  EXPECT_EQ(again->snapshot_genius_snippets()->at(0), genius("g", "gg"));
  EXPECT_EQ(again->snapshot_power_snippets()->at(0), power_snippet("p"));
  EXPECT_EQ(again->snapshot_unprotected_passwords()->at(0).password.text(), "s3cret");
  EXPECT_EQ(again->snapshot_enabled_templates()->at(0), template_named("t", false));
  // Saving puts the signed-in user's id into the file, while the root held in memory keeps no
  // owner. Code that needs the owner has to load from disk and not ask the lock guard.
  EXPECT_EQ(again->load_power_snippets()->owner_id, "user-1");
  EXPECT_EQ(f.storage->load_power_snippets()->owner_id, "user-1");
  EXPECT_EQ((*f.storage->read_lock_power_snippets())->root().owner_id, std::nullopt);

  std::vector<sync::FileType> recorded;
  for (const auto& change : sync::load_sync_state(f.dir_.path()).pending_changes) {
    recorded.push_back(change.file_type);
  }
  // The order of recording is not under test. After sorting, the expected list must follow the
  // enum's own order, and comparing whole lists also catches a file type recorded twice.
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, (std::vector<sync::FileType>{
                          sync::FileType::GeniusSnippets, sync::FileType::PowerSnippets,
                          sync::FileType::UnprotectedPasswords, sync::FileType::Templates}));
}

// Parsing is all or nothing: the capital C in `Click` makes one action unknown, and that fails the
// whole file. The snapshot still succeeds with an empty list, and the file is no longer found
// under its name.
TEST(EntryStores, OneBadBrowserActionMakesThePowerFileUnusable) {
  StorageFixture f;
  f.write("power_snippets.json",
          R"({"snippets":[{"id":"p","abbreviation":"a","elements":[{"type":"browser",)"
          R"("config":{"start_url":"u","actions":[{"action":"Click","selector":"s"}]}}],)"
          R"("tags":[],"createdAt":"c","updatedAt":"u","useCount":0}]})");
  EXPECT_TRUE(f.storage->snapshot_power_snippets()->empty());
  EXPECT_FALSE(fs::exists(f.file("power_snippets.json")));
}

TEST(EntryStores, BrokenStoresLookEmptyToTheOrEmptyReaders) {
  StorageFixture f;
  ASSERT_TRUE(f.storage->genius_snippets_store()
                  .change([](GeniusSnippetData& root) { root.snippets = {genius("g", "gg")}; })
                  .ok());
  // One entry is visible before the lock is poisoned, so the empty result further down can only
  // come from the error.
  EXPECT_EQ(genius_snippets_or_empty(f.storage->snapshot_genius_snippets()).size(), 1u);

  // The guard is moved into the try block so that it is destroyed while the exception unwinds,
  // which is what poisons the lock. A guard released normally would leave the store usable.
  const auto break_store = [](auto guard_result) {
    try {
      auto guard = std::move(guard_result);
      ASSERT_TRUE(guard.ok());
      throw std::runtime_error("worker failed");
    } catch (const std::runtime_error&) {
    }
  };
  break_store(f.storage->write_lock_genius_snippets());
  break_store(f.storage->write_lock_power_snippets());
  break_store(f.storage->write_lock_unprotected_passwords());
  break_store(f.storage->write_lock_templates());

  // Lookups and snapshots put "Lock error: " before this text, while the init functions use a
  // prefix of their own for each store.
  const std::string poisoned = "poisoned lock: another task failed inside";
  EXPECT_EQ(f.storage->find_genius_snippet("g").error().text(), "Lock error: " + poisoned);
  EXPECT_EQ(f.storage->find_power_snippet("p").error().text(), "Lock error: " + poisoned);
  EXPECT_EQ(f.storage->snapshot_enabled_templates().error().text(), "Lock error: " + poisoned);
  // The or-empty readers turn an error into an empty list, so their callers cannot tell a poisoned
  // store from one without entries.
  EXPECT_TRUE(genius_snippets_or_empty(f.storage->snapshot_genius_snippets()).empty());
  EXPECT_TRUE(power_snippets_or_empty(f.storage->snapshot_power_snippets()).empty());
  EXPECT_TRUE(unprotected_passwords_or_empty(f.storage->snapshot_unprotected_passwords()).empty());
  EXPECT_TRUE(enabled_templates_or_empty(f.storage->snapshot_enabled_templates()).empty());

  // Initializing again does not clear the poison; it reports the same cause.
  EXPECT_EQ(f.storage->init_genius_storage().error().text(),
            "Failed to init genius storage: " + poisoned);
  EXPECT_EQ(f.storage->init_power_storage().error().text(),
            "Failed to init power storage: " + poisoned);
  EXPECT_EQ(f.storage->init_unprotected_passwords_storage().error().text(),
            "Failed to init unprotected passwords storage: " + poisoned);
  EXPECT_EQ(f.storage->init_templates_storage().error().text(),
            "Failed to init storage: " + poisoned);
}

}  // namespace
}  // namespace quillet::storage
