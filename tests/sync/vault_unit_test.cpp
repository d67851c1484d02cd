// The vault's two files sync as one unit. Vaults made on two devices before
// their first sync are never paired across devices: every device ends with
// one vault that opens with its password, and the other device's vault is
// kept where its own password opens it. The same vault changed on two
// devices is merged while it is unlocked; while locked, the copy that loses
// is kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "storage/vault_lifecycle.h"
#include "sync/support/sync_device.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

constexpr const char* kT1 = "2026-03-14T08:00:01+00:00";
constexpr const char* kT2 = "2026-03-14T08:00:02+00:00";
constexpr const char* kPassword = "one vault password";

crypto::SecretBytes secret(const std::string& text) {
  return crypto::SecretBytes::from_text(text);
}

void make_vault(SyncDevice& device, const std::string& password, const std::string& entry) {
  ASSERT_TRUE(storage::vault_create(device.vault, secret(password)));
  ASSERT_TRUE(storage::vault_unlock(device.vault, secret(password)));
  device.add_vault_entry(entry, kT1);
}

std::vector<fs::path> conflict_folders(const fs::path& dir) {
  return entries_starting_with(dir, "vault-conflict-");
}

bool has_notice(const sync::SyncResult& result, std::string_view part) {
  for (const std::string& notice : result.notices) {
    if (notice.find(part) != std::string::npos) return true;
  }
  return false;
}

class VaultUnit : public SyncTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a->sign_in());
    ASSERT_TRUE(b->sign_in());
  }
  // A's vault, synced to B and open there; then each device adds an entry.
  void change_on_both() {
    make_vault(*a, kPassword, "first");
    ASSERT_TRUE(a->synced().success);
    ASSERT_TRUE(b->synced().success);
    ASSERT_TRUE(storage::vault_unlock(b->vault, secret(kPassword)));
    a->add_vault_entry("on-a", kT2);
    b->add_vault_entry("on-b", kT2);
  }
  void locked_change(bool b_later);
  // The cloud holds one vault pair, the same bytes as the device's.
  void expect_cloud_holds_vault_of(SyncDevice& device) {
    EXPECT_EQ(cloud_file("vault.json"), device.store.read("vault.json"));
    EXPECT_EQ(cloud_file("vault_config.json"), device.store.read("vault_config.json"));
  }
};

TEST_F(VaultUnit, VaultsMadeOnTwoDevicesBeforeTheirFirstSyncAreNeverPairedAcross) {
  make_vault(*a, "password of a", "from-a");
  make_vault(*b, "password of b", "from-b");
  ASSERT_TRUE(a->synced().success);
  const sync::SyncResult taken = b->synced();
  ASSERT_TRUE(taken.success) << taken.errors.front();
  EXPECT_TRUE(has_notice(taken, "The cloud holds another vault than this device's"));

  // B now has A's vault, whole; its own is kept and opens with its password.
  EXPECT_THAT(b->vault_ids("password of a"), ElementsAre("from-a"));
  const std::vector<fs::path> kept = conflict_folders(b->store.dir_.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_THAT(taken.notices.front(), HasSubstr(kept.front().filename().string()));
  EXPECT_THAT(vault_ids_in(kept.front(), "password of b"), ElementsAre("from-b"));
  expect_cloud_holds_vault_of(*a);

  // A third device and later passes all hold the one vault.
  SyncDevice c(cloud, "machine-c", settings());
  ASSERT_TRUE(c.sign_in());
  ASSERT_TRUE(c.synced().success);
  for (SyncDevice* device : {a.get(), b.get(), &c}) {
    ASSERT_TRUE(device->synced().success);
    EXPECT_THAT(device->vault_ids("password of a"), ElementsAre("from-a"));
    EXPECT_TRUE(device->files_read());
  }
  EXPECT_EQ(conflict_folders(b->store.dir_.path()).size(), 1u);
  EXPECT_TRUE(conflict_folders(a->store.dir_.path()).empty());
}

TEST_F(VaultUnit, AVaultMadeAnewHereReplacesTheCloudsAndKeepsItsPair) {
  make_vault(*a, kPassword, "old");
  ASSERT_TRUE(a->synced().success);
  ASSERT_TRUE(b->synced().success);
  // A resets its vault and makes a new one; the cloud still holds the old.
  a->vault.lock_vault();
  fs::remove(a->store.file("vault.json"));
  fs::remove(a->store.file("vault_config.json"));
  make_vault(*a, "new password", "new");
  const sync::SyncResult replaced = a->synced();
  ASSERT_TRUE(replaced.success);
  EXPECT_TRUE(has_notice(replaced, "made anew on this device"));
  const std::vector<fs::path> kept = conflict_folders(a->store.dir_.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_THAT(vault_ids_in(kept.front(), kPassword), ElementsAre("old"));
  ASSERT_TRUE(b->synced().success);
  EXPECT_THAT(b->vault_ids("new password"), ElementsAre("new"));
  expect_cloud_holds_vault_of(*a);
}

TEST_F(VaultUnit, TheSameVaultChangedOnBothIsMergedWhileUnlocked) {
  ASSERT_NO_FATAL_FAILURE(change_on_both());
  ASSERT_TRUE(a->synced().success);
  const sync::SyncResult merged = b->synced();
  ASSERT_TRUE(merged.success);
  EXPECT_TRUE(merged.notices.empty());
  EXPECT_THAT(b->vault_ids(kPassword), UnorderedElementsAre("first", "on-a", "on-b"));
  ASSERT_TRUE(a->synced().success);
  for (SyncDevice* device : {a.get(), b.get()}) {
    EXPECT_THAT(device->vault_ids(kPassword), UnorderedElementsAre("first", "on-a", "on-b"));
  }
  expect_cloud_holds_vault_of(*b);
}

// Both devices change the vault while B's is locked; `b_later` says whose
// change is the later one. The later copy wins whole, and the other is kept
// where the notice says, beside its config, opening with the password.
void VaultUnit::locked_change(bool b_later) {
  ASSERT_NO_FATAL_FAILURE(change_on_both());
  b->vault.lock_vault();
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(a->store.file("vault.json"), b_later ? now - 1h : now + 1h);
  fs::last_write_time(b->store.file("vault.json"), b_later ? now + 1h : now - 1h);
  ASSERT_TRUE(a->synced().success);
  const sync::SyncResult decided = b->synced();
  ASSERT_TRUE(decided.success);
  ASSERT_TRUE(has_notice(decided, b_later ? "this device's entries went to the cloud"
                                          : "the other device's entries were taken"));

  const std::string& notice = decided.notices.front();
  const std::size_t at = notice.find("sync_backups/");
  ASSERT_NE(at, std::string::npos) << notice;
  const fs::path kept_data =
      b->store.dir_.path() / notice.substr(at, notice.find(".json", at) + 5 - at);
  std::string config_name = kept_data.filename().string();
  config_name.replace(config_name.find("vault.json"), 10, "vault_config.json");
  TempDir kept;
  fs::copy_file(kept_data, kept.path() / "vault.json");
  fs::copy_file(kept_data.parent_path() / config_name, kept.path() / "vault_config.json");
  const char* lost = b_later ? "on-a" : "on-b";
  const char* won = b_later ? "on-b" : "on-a";
  EXPECT_THAT(vault_ids_in(kept.path(), kPassword), UnorderedElementsAre("first", lost));
  EXPECT_THAT(b->vault_ids(kPassword), UnorderedElementsAre("first", won));
  ASSERT_TRUE(a->synced().success);
  EXPECT_THAT(a->vault_ids(kPassword), UnorderedElementsAre("first", won));
  expect_cloud_holds_vault_of(*a);
  EXPECT_TRUE(a->files_read() && b->files_read());
}

TEST_F(VaultUnit, LockedWhileBothChangedTheCloudsLaterCopyWinsAndThisDevicesIsKept) {
  locked_change(false);
}

TEST_F(VaultUnit, LockedWhileBothChangedThisDevicesLaterCopyWinsAndTheCloudsIsKept) {
  locked_change(true);
}

}  // namespace
}  // namespace quillet::testing_support
