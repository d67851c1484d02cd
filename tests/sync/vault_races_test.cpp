// The vault saved on a device while its own pass is on its way: the pass
// neither writes the cloud's vault over the save nor merges without it, and
// every entry saved on either device ends up on both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "storage/vault_lifecycle.h"
#include "sync/support/sync_device.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;
using ::testing::UnorderedElementsAre;

constexpr const char* kT1 = "2026-03-14T08:00:01+00:00";
constexpr const char* kT2 = "2026-03-14T08:00:02+00:00";
constexpr const char* kT3 = "2026-03-14T08:00:03+00:00";
constexpr const char* kPassword = "one vault password";

crypto::SecretBytes secret(const std::string& text) {
  return crypto::SecretBytes::from_text(text);
}

void delete_vault_entry(SyncDevice& device, const std::string& id) {
  std::vector<storage::VaultEntry> entries = device.vault.vault_entries_snapshot();
  std::erase_if(entries, [&](const storage::VaultEntry& e) { return e.id == id; });
  device.vault.set_vault_entries(std::move(entries));
  ASSERT_TRUE(device.vault.save_vault());
}

class VaultRaces : public SyncTest {
 protected:
  // One vault on both devices, open on both, holding "first".
  void SetUp() override {
    ASSERT_TRUE(a->sign_in());
    ASSERT_TRUE(b->sign_in());
    ASSERT_TRUE(storage::vault_create(a->vault, secret(kPassword)));
    ASSERT_TRUE(storage::vault_unlock(a->vault, secret(kPassword)));
    a->add_vault_entry("first", kT1);
    ASSERT_TRUE(a->synced().success);
    ASSERT_TRUE(b->synced().success);
    ASSERT_TRUE(storage::vault_unlock(b->vault, secret(kPassword)));
  }
  // Runs `device`'s pass with the first request of `action` on `path` held
  // until `meanwhile` is done.
  void pass_held_at(SyncDevice& device, const std::string& action, const std::string& path,
                    const std::function<void()>& meanwhile) {
    cloud.inject(FakeCloud::Target::storage(action, path),
                 FakeCloud::Fault::held(FakeCloud::Fault{}).only(1));
    std::thread pass([&] { EXPECT_TRUE(device.synced().success); });
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (cloud.held() == 0 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(cloud.held(), 1) << "the pass never asked for " << path;
    meanwhile();
    cloud.release();
    pass.join();
  }
  void settle() {
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(a->synced().success);
      ASSERT_TRUE(b->synced().success);
    }
  }
};

// B's pass has read B's vault and is fetching the cloud's (changed by A)
// when B saves an entry.
TEST_F(VaultRaces, AnEntrySavedWhileThePassDownloadsTheCloudsVaultIsKept) {
  a->add_vault_entry("on-a", kT2);
  ASSERT_TRUE(a->synced().success);
  pass_held_at(*b, "download", "vault.json", [&] { b->add_vault_entry("on-b", kT3); });
  settle();
  for (SyncDevice* device : {a.get(), b.get()}) {
    EXPECT_THAT(device->vault_ids(kPassword), UnorderedElementsAre("first", "on-a", "on-b"));
  }
}

// Both devices changed the vault; B's pass, merging, is fetching the cloud's
// when B saves another entry.
TEST_F(VaultRaces, AnEntrySavedWhileThePassMergesTheVaultIsKept) {
  a->add_vault_entry("on-a", kT2);
  ASSERT_TRUE(a->synced().success);
  b->add_vault_entry("on-b", kT2);
  pass_held_at(*b, "download", "vault.json", [&] { b->add_vault_entry("on-b-later", kT3); });
  settle();
  for (SyncDevice* device : {a.get(), b.get()}) {
    EXPECT_THAT(device->vault_ids(kPassword),
                UnorderedElementsAre("first", "on-a", "on-b", "on-b-later"));
  }
}

// An upload of A's lands after B's whole pass: its vault.json over B's copy
// (then B's next pass must not take the cloud's vault whole), or its
// metadata, which then names A's pair beside B's vault.json.
class LateUploads : public VaultRaces, public ::testing::WithParamInterface<const char*> {};

TEST_P(LateUploads, AnUploadOfAnotherDeviceThatLandsLateLosesNoEntry) {
  a->add_vault_entry("on-a", kT2);
  b->add_vault_entry("on-b", kT2);
  b->advance(250ms);
  pass_held_at(*a, "upload", GetParam(), [&] { EXPECT_TRUE(b->synced().success); });
  settle();
  for (SyncDevice* device : {a.get(), b.get()}) {
    EXPECT_THAT(device->vault_ids(kPassword), UnorderedElementsAre("first", "on-a", "on-b"));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LateUploads, ::testing::Values("vault.json", "sync_metadata.json"),
                         [](const auto& info) {
                           return std::string(info.param) == "vault.json" ? "TheVault"
                                                                          : "TheMetadata";
                         });

// The same late upload with B's vault locked: B keeps its entry and merges
// once it is unlocked.
TEST_F(VaultRaces, ALockedDeviceKeepsWhatALateUploadMissedUntilItIsUnlocked) {
  a->add_vault_entry("on-a", kT2);
  b->add_vault_entry("on-b", kT2);
  b->advance(250ms);
  pass_held_at(*a, "upload", "vault.json", [&] { EXPECT_TRUE(b->synced().success); });
  b->vault.lock_vault();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(a->synced().success);
    ASSERT_TRUE(b->synced().success);
  }
  EXPECT_THAT(b->vault_ids(kPassword), UnorderedElementsAre("first", "on-b"));
  EXPECT_TRUE(logged("it is merged here once the vault is unlocked"));
  ASSERT_TRUE(storage::vault_unlock(b->vault, secret(kPassword)));
  settle();
  for (SyncDevice* device : {a.get(), b.get()}) {
    EXPECT_THAT(device->vault_ids(kPassword), UnorderedElementsAre("first", "on-a", "on-b"));
  }
}

// An entry deleted on A while B added another: B's merge must not bring the
// deleted entry back.
TEST_F(VaultRaces, AnEntryDeletedOnOneDeviceStaysDeletedWhenTheOtherChangedTheVault) {
  a->add_vault_entry("second", kT2);
  ASSERT_TRUE(a->synced().success);
  ASSERT_TRUE(b->synced().success);
  ASSERT_TRUE(storage::vault_unlock(b->vault, secret(kPassword)));
  ASSERT_NO_FATAL_FAILURE(delete_vault_entry(*a, "second"));
  ASSERT_TRUE(a->synced().success);
  b->add_vault_entry("on-b", kT3);
  settle();
  for (SyncDevice* device : {a.get(), b.get()}) {
    EXPECT_THAT(device->vault_ids(kPassword), UnorderedElementsAre("first", "on-b"));
  }
}

// The same deletion while B, which still holds the entry, uploads late over
// A's pass: the merge that follows must not bring it back either.
TEST_F(VaultRaces, AnEntryDeletedWhileAnotherDeviceUploadsLateStaysDeleted) {
  a->add_vault_entry("second", kT2);
  ASSERT_TRUE(a->synced().success);
  ASSERT_TRUE(b->synced().success);
  ASSERT_TRUE(storage::vault_unlock(b->vault, secret(kPassword)));
  ASSERT_NO_FATAL_FAILURE(delete_vault_entry(*a, "second"));
  b->add_vault_entry("on-b", kT3);
  b->advance(250ms);
  pass_held_at(*b, "upload", "vault.json", [&] { EXPECT_TRUE(a->synced().success); });
  settle();
  for (SyncDevice* device : {a.get(), b.get()}) {
    EXPECT_THAT(device->vault_ids(kPassword), UnorderedElementsAre("first", "on-b"));
  }
  EXPECT_TRUE(logged("vault entries deleted on one side were left out"));
}

}  // namespace
}  // namespace quillet::testing_support
