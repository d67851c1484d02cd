/*
 * Exercises the life of an unlocked vault: opening it with a key, a salt and entries, locking it,
 * and saving it encrypted to vault.json. The fixture supplies the state, a clock that the tests
 * move by hand, an executor that holds queued tasks until run_all, and counters for locks and
 * changes. An idle vault locks in two ways: a query finds that the period has run out, or the
 * queued watchdog sleeps on the same clock and then locks. The last test adds a real second thread
 * to race saves against locks.
 */
#include "storage/vault_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/crypto/aes_gcm.h"
#include "core/crypto/base64.h"
#include "core/crypto/support/freed_memory_probe.h"
#include "core/files.h"
#include "core/record.h"
#include "storage/support/vault_fixture.h"

namespace quillet::storage {
namespace {

using namespace std::chrono_literals;
using crypto::testing::FreedMemoryProbe;

// The id and the name are built from the abbreviation, so "gm" gives "id-gm" and "Entry gm". The
// move has to come after both, since the string's content is not specified afterwards.
VaultEntry entry(std::string abbreviation, std::string_view password) {
  VaultEntry e;
  e.id = "id-" + abbreviation;
  e.name = "Entry " + abbreviation;
  e.abbreviation = std::move(abbreviation);
  e.password = crypto::SecretBytes::from_text(password);
  e.created_at = e.updated_at = "2026-05-28T20:26:40+00:00";
  return e;
}

// Counts upward from the first byte: 0xa0 gives 0xa0 to 0xbf. Different starts give different
// keys, and the run is a pattern that the memory probe can look for.
std::array<std::uint8_t, 32> key_bytes(std::uint8_t first) {
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

class VaultStateTest : public testing::VaultFixture {
 protected:
  // Opens with one entry and a salt of thirty-two bytes of 7, which the save test expects to find
  // again in the file.
  void open(std::uint8_t key_first = 0xa0) {
    state->open_vault(crypto::SecretKey(key_bytes(key_first)), std::vector<std::uint8_t>(32, 7),
                      {entry("gm", "hunter2")});
  }
};

TEST_F(VaultStateTest, LocksAtThreeHundredSecondsAndNotBefore) {
  open();
  // At 299.9 s the vault is still open; the 100 ms below bring it to exactly 300 s, which already
  // counts as expired.
  clock.advance(299'900ms);
  EXPECT_TRUE(state->is_vault_unlocked());
  EXPECT_EQ(state->vault_entries_snapshot().size(), 1u);
  clock.advance(100ms);
  EXPECT_FALSE(state->is_vault_unlocked());
  EXPECT_TRUE(state->vault_entries_snapshot().empty());
  EXPECT_EQ(state->lock_timeout_secs(), 0u);
  EXPECT_EQ(state->save_vault().error().text(), "Vault is locked");
}

TEST_F(VaultStateTest, TheAutoLockZeroesTheKeyBeforeFreeingIt) {
  FreedMemoryProbe probe;
  // The pattern is registered before the vault is opened, so that the probe is already watching
  // when the key is stored.
  probe.watch_for(key_bytes(0xa0));
  open();
  clock.advance(300s);
  EXPECT_FALSE(state->is_vault_unlocked());
  EXPECT_EQ(probe.live_blocks(), 0u);
  // Without this check the loop would pass by looking at no block at all.
  ASSERT_FALSE(probe.freed().empty());
  for (const auto& block : probe.freed()) {
    EXPECT_TRUE(block.zeroed);
    EXPECT_FALSE(block.held_pattern);
  }
}

TEST_F(VaultStateTest, StayUnlockedKeepsTheVaultOpen) {
  stay_unlocked = true;
  open();
  clock.advance(3600s);
  EXPECT_TRUE(state->is_vault_unlocked());
  EXPECT_EQ(state->vault_entries_snapshot().size(), 1u);
  // The vault is open, yet zero is reported because no countdown applies; a locked vault gives the
  // same value.
  EXPECT_EQ(state->lock_timeout_secs(), 0u);
  // The hour that passed meanwhile still counts. It exceeds 300 s, so the first query with the
  // setting off finds the vault locked.
  stay_unlocked = false;
  EXPECT_FALSE(state->is_vault_unlocked());
}

TEST_F(VaultStateTest, LockTimeoutCountsWholeSecondsLeft) {
  EXPECT_EQ(state->lock_timeout_secs(), 0u);
  open();
  EXPECT_EQ(state->lock_timeout_secs(), 300u);
  clock.advance(5s);
  EXPECT_EQ(state->lock_timeout_secs(), 295u);
  // After 5.3 s there are 294.7 s left, and the fraction is dropped.
  clock.advance(300ms);
  EXPECT_EQ(state->lock_timeout_secs(), 294u);
}

TEST_F(VaultStateTest, ActivityRestartsThePeriod) {
  open();
  clock.advance(200s);
  state->touch_vault_activity();
  // This makes 400 s since the opening but only 200 s since the touch, so the vault must still be
  // open.
  clock.advance(200s);
  EXPECT_TRUE(state->is_vault_unlocked());
  // Replacing the entries must restart the period too. Otherwise the 299 s below would bring the
  // idle time to 499 s.
  state->set_vault_entries({entry("a", "1"), entry("b", "2")});
  clock.advance(299s);
  EXPECT_TRUE(state->is_vault_unlocked());
  EXPECT_EQ(state->vault_entries_snapshot().size(), 2u);
}

TEST_F(VaultStateTest, ALockedVaultTakesNoActivityAndNoEntries) {
  state->touch_vault_activity();
  state->set_vault_entries({entry("a", "1")});
  EXPECT_FALSE(state->is_vault_unlocked());
  EXPECT_TRUE(state->vault_entries_snapshot().empty());
  open();
  state->lock_vault();
  state->lock_vault();
  EXPECT_FALSE(state->is_vault_unlocked());
  EXPECT_TRUE(state->vault_entries_snapshot().empty());
}

// The pages hear of every lock, whichever way it came, and of each once.
TEST_F(VaultStateTest, EachLockIsToldOnce) {
  state->lock_vault();
  EXPECT_EQ(locks_told, 0) << "a locked vault locks no more";
  open();
  state->lock_vault();
  state->lock_vault();
  EXPECT_EQ(locks_told, 1);
  open();
  clock.advance(300s);
  // The query finds the period over and does the locking itself; this path has to tell the pages
  // as well.
  EXPECT_FALSE(state->is_vault_unlocked());
  EXPECT_EQ(locks_told, 2);
  open();
  executor.run_all();  // the watchdog
  EXPECT_TRUE(state->vault_entries_snapshot().empty());
  EXPECT_EQ(locks_told, 3);
}

TEST_F(VaultStateTest, TheAutoLockNeverUndoesAFreshUnlock) {
  open(0xa0);
  clock.advance(300s);
  // Another thread unlocks again while this one reads the settings, between
  // seeing the period run out and taking the write lock.
  stay_hook = [this] {
    open(0xb0);
    return false;
  };
  // The query has already judged the old period over when the hook opens the vault anew. It must
  // check again under the write lock, or it would discard the fresh key and entries.
  EXPECT_TRUE(state->is_vault_unlocked());
  // Cleared so that later queries do not open the vault again through the hook.
  stay_hook = nullptr;
  EXPECT_EQ(state->vault_entries_snapshot().size(), 1u);
  EXPECT_EQ(state->lock_timeout_secs(), 300u);
}

TEST_F(VaultStateTest, TheWatchdogLocksWhenNobodyAsks) {
  open();
  ASSERT_EQ(executor.pending(), 1u);
  executor.run_all();
  EXPECT_EQ(clock.slept(), 300s);
  EXPECT_TRUE(state->vault_entries_snapshot().empty());
  EXPECT_EQ(state->save_vault().error().text(), "Vault is locked");
}

TEST_F(VaultStateTest, TheWatchdogWaitsForTheLatestActivity) {
  open();
  clock.advance(100s);
  state->touch_vault_activity();
  EXPECT_EQ(executor.pending(), 1u);  // one watchdog at a time
  // The watchdog was queued at the opening but first runs at 100 s, just after the touch, so it
  // has a full 300 s to sleep.
  executor.run_all();
  EXPECT_EQ(clock.slept(), 300s);  // locked at 400 s, 300 s after the touch
  EXPECT_TRUE(state->vault_entries_snapshot().empty());
  // A new unlock starts a new watchdog.
  open();
  EXPECT_EQ(executor.pending(), 1u);
}

TEST_F(VaultStateTest, TheWatchdogLeavesAVaultThatStaysUnlocked) {
  stay_unlocked = true;
  open();
  executor.run_all();
  // One full period is slept; then the watchdog finds the setting on and ends without locking.
  EXPECT_EQ(clock.slept(), 300s);
  EXPECT_TRUE(state->is_vault_unlocked());
  EXPECT_EQ(state->vault_entries_snapshot().size(), 1u);
  // Once the setting is off again, new activity arms the auto-lock anew.
  stay_unlocked = false;
  state->touch_vault_activity();
  executor.run_all();
  EXPECT_TRUE(state->vault_entries_snapshot().empty());
}

// Switching the setting off starts the watchdog again at once, without
// waiting for the next vault activity.
TEST_F(VaultStateTest, TheWatchdogStartsAgainWhenStayUnlockedIsSwitchedOff) {
  stay_unlocked = true;
  open();
  executor.run_all();
  EXPECT_EQ(executor.pending(), 0u);  // the watchdog has ended
  EXPECT_EQ(state->vault_entries_snapshot().size(), 1u);

  stay_unlocked = false;
  // Changing the flag alone queues nothing. This call is what brings back a watchdog after the
  // earlier one has ended.
  state->stay_unlocked_changed();
  executor.run_all();
  EXPECT_TRUE(state->vault_entries_snapshot().empty());
  EXPECT_EQ(state->save_vault().error().text(), "Vault is locked");

  state->stay_unlocked_changed();  // locked: nothing to watch
  EXPECT_EQ(executor.pending(), 0u);
}

TEST_F(VaultStateTest, StartingRemovesStaleTemporaryFilesOfTheVault) {
  std::filesystem::create_directories(data_dir);
  for (const char* name : {".vault.json.tmp-a1b2C3", ".vault_config.json.tmp-a1b2C3"}) {
    std::ofstream(data_dir / name) << "{";
  }
  // The fixture's state was built before these files existed, so a second one is needed:
  // construction alone has to remove them.
  VaultState restarted(VaultServices{data_dir, clock, random, executor, {}, {}});
  EXPECT_TRUE(std::filesystem::is_empty(data_dir));
}

TEST_F(VaultStateTest, SaveSealsTheEntriesAndRecordsTheChange) {
  EXPECT_EQ(state->save_vault().error().text(), "Vault is locked");
  EXPECT_FALSE(std::filesystem::exists(data_dir / "vault.json"));
  EXPECT_EQ(vault_changes, 0);

  open();
  ASSERT_TRUE(state->save_vault().ok());
  EXPECT_EQ(vault_changes, 1);
  const auto data =
      core::parse_record<EncryptedVaultData>(*core::read_file(data_dir / "vault.json"));
  ASSERT_TRUE(data.ok()) << data.error().text();
  EXPECT_EQ(data->salt, crypto::base64_encode(std::vector<std::uint8_t>(32, 7)));
  // Twelve bytes is the usual nonce length for AES-GCM.
  EXPECT_EQ(crypto::base64_decode(data->nonce)->size(), 12u);
}

TEST_F(VaultStateTest, AFailedSaveKeepsTheEntriesAndRecordsNothing) {
  open();
  // A directory that is not empty stands where the file belongs, so a file can be neither opened
  // nor renamed there.
  std::filesystem::create_directories(data_dir / "vault.json" / "blocker");
  const auto saved = state->save_vault();
  ASSERT_FALSE(saved.ok());
  // rfind with position 0 can match only at the very start, so this checks the prefix and leaves
  // the rest of the message open.
  EXPECT_EQ(saved.error().text().rfind("Write error: ", 0), 0u) << saved.error().text();
  EXPECT_EQ(vault_changes, 0);
  EXPECT_EQ(state->vault_entries_snapshot().size(), 1u);
}

// A lock between reading the key and reading the entries would seal an empty
// list over the real ones; every successful save must hold the one entry.
TEST_F(VaultStateTest, SavesRacingWithLocksNeverSealAnEmptyList) {
  open();
  std::atomic<bool> done{false};
  std::thread locker([&] {
    while (!done) {
      state->lock_vault();
      // Reopens with the same key each time, so one key decrypts every save, whichever opening it
      // met.
      open();
      std::this_thread::yield();
    }
  });
  const crypto::SecretKey key(key_bytes(0xa0));
  int saved = 0;
  int wrong = 0;
  // Runs until enough saves met an open vault, however the threads are
  // scheduled on a busy machine.
  for (int attempt = 0; saved < 100 && attempt < 1'000'000; ++attempt) {
    // A save that meets a locked vault is expected and does not count towards the 100.
    if (!state->save_vault().ok()) continue;
    ++saved;
    const auto data =
        *core::parse_record<EncryptedVaultData>(*core::read_file(data_dir / "vault.json"));
    const auto plain = crypto::decrypt_aes_gcm(key, *crypto::base64_decode(data.nonce),
                                               *crypto::base64_decode(data.ciphertext));
    // Text that does not decrypt counts as wrong, just like a list without exactly one entry.
    if (!plain || core::parse_record_bytes<std::vector<VaultEntry>>(plain->bytes())->size() != 1) {
      ++wrong;
    }
  }
  // The locker uses this test's locals by reference, so it must be joined before they go. An
  // ASSERT that returned earlier would destroy a joinable thread and terminate the program.
  done = true;
  locker.join();
  EXPECT_EQ(wrong, 0);
  // Keeps the test from passing when no save was ever examined.
  EXPECT_GT(saved, 0);
}

}  // namespace
}  // namespace quillet::storage
