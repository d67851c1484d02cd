#include "storage/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "storage/support/storage_fixture.h"
#include "sync/sync_state.h"
#include "sync/tombstones.h"

namespace quillet::storage {
namespace {

namespace fs = std::filesystem;
using testing_support::make_snippet;
using testing_support::StorageFixture;

// Adds snippets through the calling order of a change and saves.
void add_snippets(Storage& storage, const std::vector<Snippet>& snippets) {
  ASSERT_TRUE(storage.snippets_store()
                  .change([&](SnippetData& root) {
                    for (const auto& s : snippets) root.snippets.push_back(s);
                  })
                  .ok());
}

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
  EXPECT_TRUE(files_in(f.dir_.path()).empty());
}

TEST(SnippetStore, SaveWritesFileAndReloadReadsIt) {
  StorageFixture f;
  add_snippets(*f.storage, {make_snippet("a"), make_snippet("b")});
  auto text = f.read("snippets.json");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("{\n  \"snippets\": [\n"));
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
  };
  const std::vector<Case> cases = {
      {"no settings", R"({"snippets": []})"},
      {"byte-order mark", "\xEF\xBB\xBF{\"snippets\": [], \"settings\": {}}"},
      {"text after the root",
       R"({"snippets": [], "settings": {"triggerDelay": 1, "maxSuggestions": 2, "autoStart": true, "showTrayIcon": true, "snippetsPath": "", "expandOnType": false}} x)"},
      {"not UTF-8", "{\"snippets\": [], \"x\": \"\xFF\"}"},
      {"not JSON", "snippets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StorageFixture f;
    f.write("snippets.json", c.text);
    auto snippets = f.storage->snapshot_snippets();
    ASSERT_TRUE(snippets.ok());
    EXPECT_TRUE(snippets->empty());
    EXPECT_EQ(*f.storage->current_settings(), default_settings());
    EXPECT_FALSE(f.read("snippets.json"));
    auto names = files_in(f.dir_.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("snippets.json.unreadable-"));
    EXPECT_EQ(f.read(names[0]), c.text);

    add_snippets(*f.storage, {make_snippet("a")});
    EXPECT_EQ(f.read(names[0]), c.text);
  }
}

}  // namespace
}  // namespace quillet::storage
