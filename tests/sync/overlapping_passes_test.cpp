// Two devices whose passes overlap: the cloud has no conditional write, so
// the later upload replaces the earlier one. A download is merged with the
// local records, so neither device's new entries are lost, while edits and
// deletions made elsewhere still arrive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "sync/support/sync_device.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr const char* kT1 = "2026-03-14T08:00:01+00:00";
constexpr const char* kT2 = "2026-03-14T08:00:02+00:00";
constexpr const char* kT3 = "2026-03-14T08:00:03+00:00";

class OverlappingPasses : public SyncTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a->sign_in());
    ASSERT_TRUE(b->sign_in());
    a->put_snippet("s1", kT1);
    a->put_snippet("s0", kT1);
    ASSERT_TRUE(a->synced().success);
    ASSERT_TRUE(b->synced().success);
  }
  // B's pass holds its upload of snippets.json until A's whole pass is done,
  // then replaces A's copy with its own.
  void overlap() {
    // The devices' clocks differ, as real ones do: their uploads' stamps too.
    b->advance(250ms);
    cloud.inject(FakeCloud::Target::storage("upload", "snippets.json"),
                 FakeCloud::Fault::held(FakeCloud::Fault{}).only(1));
    const std::size_t uploads = requests("upload", "snippets.json");
    std::thread pass_b([&] { EXPECT_TRUE(b->synced().success); });
    while (requests("upload", "snippets.json") == uploads) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(a->synced().success);
    cloud.release();
    pass_b.join();
  }
};

TEST_F(OverlappingPasses, BothDevicesKeepTheirNewEntries) {
  a->put_snippet("from-a", kT2);
  b->put_snippet("from-b", kT2);
  overlap();
  EXPECT_EQ(cloud_file("snippets.json")->find("from-a"), std::string::npos);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(a->synced().success);
    ASSERT_TRUE(b->synced().success);
  }
  expect_both_hold({"s0", "s1", "from-a", "from-b"});
  // Settled: nothing moves any more.
  const std::size_t uploads = requests("upload", "snippets.json");
  ASSERT_TRUE(a->synced().success);
  ASSERT_TRUE(b->synced().success);
  EXPECT_EQ(requests("upload", "snippets.json"), uploads);
}

TEST_F(OverlappingPasses, EditsAndDeletionsMadeElsewhereStillArrive) {
  a->put_snippet("from-a", kT2);
  b->put_snippet("s1", kT3, "edited on b");
  b->advance(1s);
  b->delete_snippet("s0");
  overlap();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(a->synced().success);
    ASSERT_TRUE(b->synced().success);
  }
  expect_both_hold({"s1", "from-a"});
  for (SyncDevice* device : {a.get(), b.get()}) {
    auto s1 = device->store.storage->find_snippet("s1");
    ASSERT_TRUE(s1 && *s1);
    EXPECT_EQ((*s1)->content, "edited on b");
  }
  // A settings change on one device reaches the other, as a plain download did.
  ASSERT_TRUE(b->store.storage->snippets_store().change(
      [](storage::SnippetData& root) { root.settings.trigger_delay = 3; }));
  ASSERT_TRUE(b->synced().success);
  ASSERT_TRUE(a->synced().success);
  auto settings = a->store.storage->current_settings();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->trigger_delay, 3u);
  EXPECT_THAT(a->snippet_ids(), ElementsAre("s1", "from-a"));
}

}  // namespace
}  // namespace quillet::testing_support
