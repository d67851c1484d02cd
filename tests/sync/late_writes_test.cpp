// Writes that land late or overlap, on a cloud without conditional writes: a
// pass that read the metadata before another device's pass wrote it does not
// put the older stamps back; a cloud copy that changed while its stamp did
// not is noticed; an upload that lands after a newer one is found by the
// device whose copy it replaced, which merges again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "sync/cloud_metadata.h"
#include "sync/support/sync_device.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;

constexpr const char* kT1 = "2026-03-14T08:00:01+00:00";
constexpr const char* kT2 = "2026-03-14T08:00:02+00:00";

class LateWrites : public SyncTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a->sign_in());
    ASSERT_TRUE(b->sign_in());
    a->put_snippet("s1", kT1);
    ASSERT_TRUE(a->synced().success);
    ASSERT_TRUE(b->synced().success);
  }
  std::optional<std::string> cloud_stamp() {
    auto metadata = sync::parse_metadata(*cloud_file("sync_metadata.json"));
    EXPECT_TRUE(metadata);
    return metadata ? metadata->snippets_updated_at : std::nullopt;
  }
  void wait_until_held() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (cloud.held() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(cloud.held(), 1);
  }
};

TEST_F(LateWrites, APassThatOverlapsAnotherKeepsTheOthersStamps) {
  // A's pass holds at its last file while B's whole pass runs.
  a->store.write("templates.json", R"({"templates": []})");
  cloud.inject(FakeCloud::Target::storage("upload", "templates.json"),
               FakeCloud::Fault::held(FakeCloud::Fault{}).only(1));
  std::thread pass_a([&] { EXPECT_TRUE(a->synced().success); });
  wait_until_held();
  b->put_snippet("from-b", kT2);
  ASSERT_TRUE(b->synced().success);
  const auto written_by_b = cloud_stamp();
  cloud.release();
  pass_a.join();
  EXPECT_EQ(cloud_stamp(), written_by_b);

  // A sees B's change, and its next edit keeps B's entry in the cloud.
  ASSERT_TRUE(a->synced().success);
  EXPECT_THAT(a->snippet_ids(), Contains("from-b"));
  a->put_snippet("from-a", kT2);
  ASSERT_TRUE(a->synced().success);
  EXPECT_NE(cloud_file("snippets.json")->find("from-b"), std::string::npos);
  ASSERT_TRUE(b->synced().success);
  expect_both_hold({"s1", "from-b", "from-a"});
}

TEST_F(LateWrites, ACloudCopyThatChangedWithoutItsStampMovingIsNoticed) {
  const auto before = cloud_stamp();
  b->put_snippet("from-b", kT2);
  ASSERT_TRUE(b->synced().success);
  // Another writer put the old stamp back over B's, as older passes did.
  auto metadata = sync::parse_metadata(*cloud_file("sync_metadata.json"));
  ASSERT_TRUE(metadata);
  metadata->snippets_updated_at = before;
  cloud.put_file(kSyncUser, "sync_metadata.json", *sync::serialize_metadata(*metadata));

  ASSERT_TRUE(a->synced().success);
  EXPECT_THAT(a->snippet_ids(), Contains("from-b"));
  ASSERT_TRUE(b->synced().success);
  expect_both_hold({"s1", "from-b"});
}

TEST_F(LateWrites, AnUploadThatLandsAfterANewerOneIsMergedAgain) {
  // A's upload waits at the cloud past A's time limit, while B uploads a
  // newer copy; then A's older copy lands over it.
  a->put_snippet("from-a", kT2);
  cloud.inject(FakeCloud::Target::storage("upload", "snippets.json"),
               FakeCloud::Fault::held(FakeCloud::Fault{}).only(1));
  std::thread pass_a([&] {
    auto result = a->pass();
    EXPECT_TRUE(result && !result->success);
  });
  wait_until_held();
  b->put_snippet("from-b", kT2);
  ASSERT_TRUE(b->synced().success);
  pass_a.join();
  cloud.release();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (cloud_file("snippets.json")->find("from-a") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(cloud_file("snippets.json")->find("from-b"), std::string::npos);

  // B's next pass reads back what it wrote and finds it replaced.
  ASSERT_TRUE(b->synced().success);
  EXPECT_TRUE(logged("[Sync] The cloud's snippets.json is not the copy last written there"));
  EXPECT_NE(cloud_file("snippets.json")->find("from-b"), std::string::npos);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(a->synced().success);
    ASSERT_TRUE(b->synced().success);
  }
  expect_both_hold({"s1", "from-a", "from-b"});
}

}  // namespace
}  // namespace quillet::testing_support
