// Readers taking snapshots, lookups and settings while writers change and save
// the store and a reload runs now and then; run under the sanitizers of the
// build (AddressSanitizer here, ThreadSanitizer in a thread build).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "storage/storage.h"
#include "storage/support/storage_fixture.h"
#include "bookkeeping/sync_state.h"

namespace quillet::storage {
namespace {

using testing_support::make_snippet;
using testing_support::StorageFixture;

TEST(StoreStress, ReadersSeeWholeVersionsAndNoChangeIsLost) {
  StorageFixture f;
  f.clock.advance(std::chrono::seconds(1));
  auto& store = f.storage->snippets_store();
  ASSERT_TRUE(store.change([](SnippetData& root) { root.settings.trigger_delay = 0; }).ok());
  constexpr int kWriters = 2;
  constexpr int kPerWriter = 60;
  std::atomic<bool> done{false};
  std::atomic<int> bad_reads{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      std::uint64_t last_version = 0;
      std::size_t last_size = 0;
      while (!done) {
        auto snapshot = store.read();
        if (!snapshot.ok()) {
          ++bad_reads;
          continue;
        }
        const auto& root = (*snapshot)->root();
        // Each published version is whole: the settings always carry the
        // count the same change wrote next to its snippet.
        if ((*snapshot)->version() < last_version || root.snippets.size() < last_size ||
            root.settings.trigger_delay != root.snippets.size()) {
          ++bad_reads;
        }
        last_version = (*snapshot)->version();
        last_size = root.snippets.size();
        if (!f.storage->find_snippet("w0-0").ok()) ++bad_reads;
        if (!f.storage->current_settings().ok()) ++bad_reads;
      }
    });
  }

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        auto changed = store.change([&](SnippetData& root) {
          root.snippets.push_back(make_snippet("w" + std::to_string(w) + "-" + std::to_string(i)));
          root.settings.trigger_delay = static_cast<std::uint32_t>(root.snippets.size());
        });
        if (!changed.ok()) ++bad_reads;
        if (i % 20 == 0 && !store.reload().ok()) ++bad_reads;
      }
    });
  }
  for (auto& t : writers) t.join();
  done = true;
  for (auto& t : readers) t.join();

  EXPECT_EQ(bad_reads, 0);
  auto restarted = f.fresh_storage();
  auto snippets = restarted->snapshot_snippets();
  ASSERT_TRUE(snippets.ok());
  EXPECT_EQ(snippets->size(), static_cast<std::size_t>(kWriters * kPerWriter));
  EXPECT_EQ(sync::load_sync_state(f.dir_.path()).pending_changes.size(), 1u);
}

}  // namespace
}  // namespace quillet::storage
