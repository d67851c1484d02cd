// Two devices of one account syncing through one fake cloud.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "storage/vault_lifecycle.h"
#include "sync/cloud_metadata.h"
#include "sync/support/sync_device.h"
#include "sync/tombstone_merge.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The stamps share one format and lie a second apart. When two devices hold the same id, the later
// stamp decides, so an edit at kT3 beats the copy from kT1.
constexpr const char* kT1 = "2026-03-14T08:00:01+00:00";
constexpr const char* kT2 = "2026-03-14T08:00:02+00:00";
constexpr const char* kT3 = "2026-03-14T08:00:03+00:00";

class TwoDevices : public SyncTest {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can rely on both devices
  // being signed in.
  void SetUp() override {
    ASSERT_TRUE(a->sign_in());
    ASSERT_TRUE(b->sign_in());
  }
  // Both devices hold s1 after A uploaded it and B downloaded it.
  void share_first_snippet() {
    // The order matters: A has to upload before B's pass, or B would find nothing to download. The
    // snippet carries the oldest stamp, which lets tests make newer edits with kT2 and kT3.
    a->put_snippet("s1", kT1);
    ASSERT_TRUE(a->synced().success);
    ASSERT_TRUE(b->synced().success);
    ASSERT_THAT(b->snippet_ids(), ElementsAre("s1"));
  }
};

TEST_F(TwoDevices, FirstUploadDownloadOnTheOtherAndThenNothingToDo) {
  a->put_snippet("s1", kT1);
  const sync::SyncResult first = a->synced();
  EXPECT_TRUE(first.success);
  EXPECT_EQ(first.uploaded, 1u);
  EXPECT_EQ(first.downloaded, 0u);
  EXPECT_TRUE(logged("[Sync] Uploading snippets.json (no cloud data)"));
  ASSERT_TRUE(cloud_file("snippets.json"));
  auto metadata = sync::parse_metadata(*cloud_file("sync_metadata.json"));
  ASSERT_TRUE(metadata);
  EXPECT_TRUE(metadata->snippets_updated_at);
  // Device syncs are kept by fingerprint. Only A has synced so far; after B's pass the map has two
  // entries.
  EXPECT_EQ(metadata->last_device_sync.count(a->fingerprint()), 1u);

  const sync::SyncResult second = b->synced();
  EXPECT_TRUE(second.success);
  EXPECT_EQ(second.downloaded, 1u);
  EXPECT_TRUE(logged("[Sync] Downloading snippets.json (no local data)"));
  EXPECT_THAT(b->snippet_ids(), ElementsAre("s1"));
  metadata = sync::parse_metadata(*cloud_file("sync_metadata.json"));
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->last_device_sync.size(), 2u);

  // A's next pass reads back what it uploaded; then nothing moves.
  EXPECT_EQ(a->synced().uploaded + b->synced().uploaded, 0u);
  // The counts are taken after the round above, because that round may still download
  // snippets.json. From here on a full round must add no request for it, which is stricter than
  // reporting zero uploads.
  const std::size_t downloads = requests("download", "snippets.json");
  const std::size_t uploads = requests("upload", "snippets.json");
  EXPECT_EQ(a->synced().uploaded + b->synced().uploaded, 0u);
  EXPECT_EQ(requests("download", "snippets.json"), downloads);
  EXPECT_EQ(requests("upload", "snippets.json"), uploads);
  EXPECT_TRUE(logged("[Sync] Skipping snippets.json (no changes detected)"));
}

TEST_F(TwoDevices, BothChangedAreMergedWithTheirConflictCount) {
  share_first_snippet();
  // A adds s2 while B adds s3 and edits s1. B's merge therefore takes s3 from local, s2 from the
  // cloud, and settles s1 as the one conflict, its kT3 copy beating kT1.
  a->put_snippet("s2", kT2);
  b->put_snippet("s3", kT2);
  b->put_snippet("s1", kT3, "newer on b");
  ASSERT_TRUE(a->synced().success);
  const sync::SyncResult merged = b->synced();
  EXPECT_TRUE(merged.success);
  EXPECT_EQ(merged.conflicts_resolved, 1u);
  // A merge moves the one file both ways, so it counts as one upload and one download, however
  // many snippets it holds.
  EXPECT_EQ(merged.uploaded, 1u);
  EXPECT_EQ(merged.downloaded, 1u);
  EXPECT_TRUE(logged("[Sync] Merge result: 1 from local, 1 from cloud, 1 conflicts resolved"));
  // The entries B already held come first and the one known only to the cloud is appended.
  EXPECT_THAT(b->snippet_ids(), ElementsAre("s3", "s1", "s2"));
  ASSERT_TRUE(a->synced().success);
  EXPECT_THAT(a->snippet_ids(), UnorderedElementsAre("s1", "s2", "s3"));
  auto s1 = a->store.storage->find_snippet("s1");
  // Two checks are needed: the outer one for the lookup itself, the inner one for whether the
  // snippet was found.
  ASSERT_TRUE(s1 && *s1);
  EXPECT_EQ((*s1)->content, "newer on b");
}

TEST_F(TwoDevices, ADeletionPropagatesAndStaysDeleted) {
  share_first_snippet();
  b->put_snippet("s2", kT2);
  ASSERT_TRUE(b->synced().success);
  ASSERT_TRUE(a->synced().success);
  ASSERT_THAT(a->snippet_ids(), UnorderedElementsAre("s1", "s2"));

  // s1 is not the newest entry: its deletion leaves the newest updatedAt as
  // it was, yet the other device must see the change.
  a->advance(1s);
  a->delete_snippet("s1");
  ASSERT_TRUE(a->synced().success);
  // One round would show that the deletion arrives. The further rounds, with both clocks moving
  // on, show that neither device later uploads an old copy that brings s1 back.
  for (int round = 0; round < 3; ++round) {
    b->advance(1s);
    a->advance(1s);
    ASSERT_TRUE(b->synced().success);
    ASSERT_TRUE(a->synced().success);
    EXPECT_THAT(b->snippet_ids(), ElementsAre("s2")) << round;
    EXPECT_THAT(a->snippet_ids(), ElementsAre("s2")) << round;
  }
  // B edits while holding s1's tombstone; s1 still never comes back.
  b->put_snippet("s3", kT3);
  ASSERT_TRUE(b->synced().success);
  ASSERT_TRUE(a->synced().success);
  EXPECT_THAT(a->snippet_ids(), UnorderedElementsAre("s2", "s3"));
}

// The cloud's tombstones change without any sign of it in the snippets' stamp, so A takes the path
// that uploads without merging snippets. Even there the cloud's tombstones must be joined with A's
// own before tombstones.json is written, or t-gone would be lost.
TEST_F(TwoDevices, UploadKeepsTheOtherDevicesTombstones) {
  share_first_snippet();
  // A third device deleted a template; the snippets' stamp did not move.
  cloud.put_file(kSyncUser, "tombstones.json",
                 R"({"tombstones": [{"id": "t-gone", "deletedAt": "2026-03-14T08:30:00+00:00",
                     "fileType": "Templates"}]})");
  a->put_snippet("s1", kT3, "edited on a");
  ASSERT_TRUE(a->synced().success);
  EXPECT_TRUE(logged("[Sync] Uploading snippets.json (local changed only)"));
  auto tombstones = sync::parse_tombstone_data_bytes(*cloud_file("tombstones.json"), "now");
  ASSERT_TRUE(tombstones);
  EXPECT_TRUE(sync::tombstones_of_type(*tombstones, "Templates").contains("t-gone"));
  // The joined list must also reach A's own file, not just the cloud.
  EXPECT_TRUE(sync::tombstones_of_type(sync::load_tombstones(a->store.dir_.path()), "Templates")
                  .contains("t-gone"));
}

TEST_F(TwoDevices, AVaultCreatedOnOneDeviceOpensOnTheOther) {
  const crypto::SecretBytes password = crypto::SecretBytes::from_text("vault password");
  ASSERT_TRUE(storage::vault_create(a->vault, password));
  const sync::SyncResult up = a->synced();
  EXPECT_TRUE(up.success);
  // The vault counts as two files, vault.json and vault_config.json; A has no snippets to add to
  // that.
  EXPECT_EQ(up.uploaded, 2u);
  // B had an unlocked vault of its own in memory: the download locks it.
  ASSERT_TRUE(storage::vault_create(b->vault, crypto::SecretBytes::from_text("other")));
  ASSERT_TRUE(storage::vault_unlock(b->vault, crypto::SecretBytes::from_text("other")));
  // B's files were written after A's, so their times are set back an hour to make B's pair clearly
  // the older one. Both files are changed, as the vault consists of the pair.
  std::filesystem::last_write_time(b->store.file("vault.json"),
                                   std::filesystem::file_time_type::clock::now() - 1h);
  std::filesystem::last_write_time(b->store.file("vault_config.json"),
                                   std::filesystem::file_time_type::clock::now() - 1h);
  const sync::SyncResult down = b->synced();
  EXPECT_TRUE(down.success);
  EXPECT_EQ(down.downloaded, 2u);
  EXPECT_FALSE(b->vault.is_vault_unlocked());
  EXPECT_EQ(b->store.read("vault.json"), a->store.read("vault.json"));
  EXPECT_TRUE(storage::vault_unlock(b->vault, password));
  // The downloaded files carry the cloud's instant: nothing moves afterwards.
  const sync::SyncResult again = b->synced();
  EXPECT_EQ(again.uploaded + again.downloaded, 0u);
}

TEST_F(TwoDevices, ASaveDuringTheDownloadIsNotOverwritten) {
  share_first_snippet();
  a->put_snippet("s2", kT2);
  ASSERT_TRUE(a->synced().success);
  // The fault holds a single download, so the pass stops after it has started and before it gets
  // the cloud's copy. The later pass downloads normally.
  cloud.inject(FakeCloud::Target::storage("download", "snippets.json"),
               FakeCloud::Fault::held(FakeCloud::Fault{}).only(1));
  // The pass needs its own thread, because it blocks until release() below. Keep ASSERTs out of
  // the stretch up to join(): an early return would destroy a joinable thread, which ends the
  // whole program.
  std::thread pass([&] { EXPECT_TRUE(b->synced().success); });
  while (cloud.held() == 0) std::this_thread::sleep_for(5ms);
  // This save must come after the download is held and before it is released; otherwise the pass
  // would simply see it as an ordinary local change.
  b->put_snippet("local", kT3);
  cloud.release();
  pass.join();
  EXPECT_TRUE(logged("[Sync] Skipping snippets.json (changed locally during sync)"));
  // s2 is still absent: the downloaded copy was dropped whole, and the pass nevertheless counts as
  // a success.
  EXPECT_THAT(b->snippet_ids(), ElementsAre("s1", "local"));
  // The next pass merges both.
  ASSERT_TRUE(b->synced().success);
  EXPECT_THAT(b->snippet_ids(), ElementsAre("s1", "local", "s2"));
}

TEST_F(TwoDevices, OnlyAnExactMissingFileCountsAsMissing) {
  share_first_snippet();
  a->put_snippet("s2", kT2);
  ASSERT_TRUE(a->synced().success);
  b->put_snippet("s3", kT3);
  // The body mentions "not found" and 404 but the status is 500. Taking this for a missing file
  // would make B upload its own list over the cloud's and lose s2.
  cloud.inject(FakeCloud::Target::storage("download", "snippets.json"),
               FakeCloud::Fault::reply(500, "upstream: object not found (404)").only(1));
  const sync::SyncResult failed = b->synced();
  EXPECT_FALSE(failed.success);
  ASSERT_EQ(failed.errors.size(), 1u);
  EXPECT_EQ(failed.errors[0],
            "Snippets: Download failed (500 Internal Server Error): upstream: object not found "
            "(404)");
  // Both uploads are A's, one for s1 and one for s2. A third would mean that B wrote to the cloud
  // after its failed download.
  EXPECT_EQ(requests("upload", "snippets.json"), 2u);
  ASSERT_TRUE(b->synced().success);
  EXPECT_THAT(b->snippet_ids(), ElementsAre("s1", "s3", "s2"));
}

TEST_F(TwoDevices, FaultsOnEachPathLoseNothing) {
  share_first_snippet();
  struct Case {
    const char* what;
    FakeCloud::Target target;
    FakeCloud::Fault fault;
  };
  // The delay has to be long enough for the pass to give up, since a slow request is expected to
  // fail like the others.
  FakeCloud::Fault slow = FakeCloud::Fault::delayed(7s);
  const Case cases[] = {
      {"upload 500", FakeCloud::Target::storage("upload", "snippets.json"),
       FakeCloud::Fault::reply(500, "boom")},
      {"download dropped", FakeCloud::Target::storage("download", "snippets.json"),
       FakeCloud::Fault::dropped()},
      {"tombstones upload slow", FakeCloud::Target::storage("upload", "tombstones.json"), slow},
      {"metadata upload 500", FakeCloud::Target::storage("upload", "sync_metadata.json"),
       FakeCloud::Fault::reply(500, "boom")},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The devices keep their data from case to case, so each case needs fresh ids: a0 and b0
    // first, a3 and b3 last.
    const std::string on_a = "a" + std::to_string(n);
    const std::string on_b = "b" + std::to_string(n);
    ++n;
    a->put_snippet(on_a, kT2);
    b->put_snippet(on_b, kT2);
    // A's pass comes first so that B then finds changes on both sides. Its pass has to download,
    // merge and upload, which brings it to the request with the fault.
    ASSERT_TRUE(a->synced().success) << c.what;
    FakeCloud::Fault fault = c.fault;
    cloud.inject(c.target, fault.only(1));
    // pass() may return no result at all, and that counts as a failure here just like a result
    // without success.
    auto failed = b->pass();
    EXPECT_TRUE(!failed || !failed->success) << c.what;
    ASSERT_TRUE(b->synced().success) << c.what;
    ASSERT_TRUE(a->synced().success) << c.what;
    // After B's retry and A's next pass, both ids must be on both devices. They are searched for
    // one by one because the lists also hold s1 and the ids of earlier cases.
    for (SyncDevice* device : {a.get(), b.get()}) {
      const std::vector<std::string> ids = device->snippet_ids();
      EXPECT_NE(std::find(ids.begin(), ids.end(), on_a), ids.end()) << c.what;
      EXPECT_NE(std::find(ids.begin(), ids.end(), on_b), ids.end()) << c.what;
    }
  }
}

TEST_F(TwoDevices, LegacyCloudTombstonesDeleteEveryKindOfTheirIds) {
  share_first_snippet();
  // A plain id says nothing about its kind. In a local file such entries load as nothing, but from
  // the cloud they must still take effect.
  cloud.put_file(kSyncUser, "tombstones.json", R"({"tombstones": ["s1"]})");
  a->put_snippet("s2", kT2);
  ASSERT_TRUE(a->synced().success);
  b->put_snippet("s3", kT3);
  ASSERT_TRUE(b->synced().success);
  EXPECT_THAT(b->snippet_ids(), ElementsAre("s3", "s2"));
  const auto local = sync::load_tombstones(b->store.dir_.path());
  // The single id s1 became one tombstone for each of five kinds, which is why it is also found
  // under UnprotectedPasswords, where no such entry was ever deleted.
  EXPECT_EQ(local.size(), 5u);
  EXPECT_TRUE(sync::tombstones_of_type(local, "UnprotectedPasswords").contains("s1"));
}

}  // namespace
}  // namespace quillet::testing_support
