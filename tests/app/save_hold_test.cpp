// Holding the saves: the hold waits for a save under way, and a save that
// starts while it lasts waits until it is dropped. Reads go on meanwhile.
#include "app/save_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/executor.h"
#include "storage/storage.h"
#include "storage/support/storage_fixture.h"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using testing_support::make_snippet;
using testing_support::StorageFixture;

TEST(SaveHoldTest, WaitsForTheSaveUnderWay) {
  StorageFixture files;
  std::atomic<bool> held{false};
  std::thread taker;
  {
    auto guard = files.storage->write_lock_templates();
    ASSERT_TRUE(guard.ok());
    taker = std::thread([&] {
      // Taken and dropped on one thread, as the locks want.
      const SaveHold hold = SaveHold::take(*files.storage, files.pending);
      held = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(held);  // the template save is not done yet
    guard->list().clear();
    EXPECT_TRUE(files.storage->save_templates(*guard).ok());
  }
  taker.join();
  EXPECT_TRUE(held);
}

TEST(SaveHoldTest, NewSavesWaitUntilTheHoldIsDropped) {
  StorageFixture files;
  std::optional<SaveHold> hold(SaveHold::take(*files.storage, files.pending));
  std::atomic<bool> saved{false};
  std::thread saver([&] {
    EXPECT_TRUE(files.storage->snippets_store()
                    .change([](storage::SnippetData& data) {
                      data.snippets.push_back(make_snippet("22222222-2222-4222-8222-222222222222"));
                    })
                    .ok());
    saved = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(files.storage->snapshot_snippets().value().empty());  // readers go on
  hold.reset();
  saver.join();
  EXPECT_TRUE(saved);
  EXPECT_EQ(files.storage->snapshot_snippets().value().size(), 1u);
}

// The end of the program writes the use counts raised in the last second.
TEST(SaveHoldTest, SavesTheUseCountsKeptAside) {
  StorageFixture files;
  core::SerialExecutor saves;
  storage::StoreServices services = files.storage->services();
  services.background = &saves;
  storage::Storage storage(services);
  ASSERT_TRUE(
      storage.snippets_store()
          .change([](storage::SnippetData& data) { data.snippets.push_back(make_snippet("a")); })
          .ok());
  ASSERT_TRUE(storage.snippets_store().bump_use_count("a").ok());
  {
    const SaveHold hold = SaveHold::take(storage, files.pending);
    const auto written = storage::parse_snippet_data(*files.read("snippets.json"));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->snippets[0].use_count, 1u);
  }
  saves.run_all();  // the raise was saved: nothing is left to save
  EXPECT_EQ(storage.snapshot_snippets().value()[0].use_count, 1u);
}

}  // namespace
}  // namespace quillet::app
