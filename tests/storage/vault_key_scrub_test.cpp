// Whether the vault's key, a stored password or the proxy password's key
// survives in freed memory (support/freed_block_watch.h).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/argon2.h"
#include "core/crypto/base64.h"
#include "core/files.h"
#include "core/record.h"
#include "storage/proxy_password_protection.h"
#include "storage/support/vault_fixture.h"
#include "storage/vault_lifecycle.h"
#include "support/freed_block_watch.h"

namespace quillet::storage {
namespace {

using namespace std::chrono_literals;
using crypto::SecretBytes;

const SecretBytes kPassword = SecretBytes::from_text("correct horse");
// Longer than a std::string keeps in place, so any plain copy is a block.
constexpr std::string_view kStoredPassword = "a stored password that nobody guesses";

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

void watch(std::vector<std::uint8_t> secret, std::vector<std::uint8_t> another) {
  std::vector<std::vector<std::uint8_t>> secrets;
  secrets.push_back(std::move(secret));
  if (!another.empty()) secrets.push_back(std::move(another));
  testing_support::watch_freed_blocks(std::move(secrets));
}

class VaultKeyScrubTest : public testing::VaultFixture {
 protected:
  void TearDown() override {
    (void)testing_support::stop_watching_freed_blocks();
    VaultFixture::TearDown();
  }

  // The key of the vault in the data folder.
  std::vector<std::uint8_t> vault_key() {
    const auto config =
        *core::parse_record<VaultConfig>(*core::read_file(data_dir / "vault_config.json"));
    const auto key = *crypto::derive_key(kPassword.bytes(), *crypto::base64_decode(config.salt));
    return {key.bytes().begin(), key.bytes().end()};
  }

  void add_entry() {
    VaultEntry e;
    e.id = "id-gm";
    e.name = "Mail";
    e.abbreviation = "gm";
    e.password = SecretBytes::from_text(kStoredPassword);
    e.created_at = e.updated_at = "2026-05-28T20:26:40+00:00";
    auto entries = state->vault_entries_snapshot();
    entries.push_back(std::move(e));
    state->set_vault_entries(std::move(entries));
  }
};

TEST_F(VaultKeyScrubTest, AnUnlockedThenLockedVaultLeavesNoCopyOfItsKey) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  watch(vault_key(), {});

  ASSERT_TRUE(vault_unlock(*state, kPassword).ok());
  add_entry();
  ASSERT_TRUE(state->save_vault().ok());
  clock.advance(300s);
  EXPECT_FALSE(state->is_vault_unlocked());  // the auto-lock drops the key

  ASSERT_TRUE(vault_unlock(*state, kPassword).ok());
  ASSERT_EQ(state->vault_entries_snapshot().size(), 1u);
  ASSERT_TRUE(state->save_vault().ok());
  state->lock_vault();
  executor.run_all();

  EXPECT_EQ(testing_support::stop_watching_freed_blocks(), 0);
}

// Sealing the entries (the text written for them, the buffer it grows in)
// and opening them again (the text read back) leave no stored password, and
// no key, in any freed block.
TEST_F(VaultKeyScrubTest, SavingAndUnlockingLeaveNoCopyOfAStoredPassword) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  watch(vault_key(), bytes_of(kStoredPassword));

  ASSERT_TRUE(vault_unlock(*state, kPassword).ok());
  add_entry();
  ASSERT_TRUE(state->save_vault().ok());
  state->lock_vault();
  ASSERT_TRUE(vault_unlock(*state, kPassword).ok());
  ASSERT_EQ(state->vault_entries_snapshot().at(0).password.text(), kStoredPassword);
  ASSERT_TRUE(state->save_vault().ok());
  state->lock_vault();
  executor.run_all();

  EXPECT_EQ(testing_support::stop_watching_freed_blocks(), 0);
}

// The check above can fail: plain copies of the key and of a password are
// seen as they are freed.
TEST_F(VaultKeyScrubTest, PlainCopiesAreSeen) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  const auto key = vault_key();
  watch(key, bytes_of(kStoredPassword));
  {
    const std::vector<std::uint8_t> copy(key.begin(), key.end());
    const std::string password(kStoredPassword);
    EXPECT_EQ(copy.size() + password.size(), key.size() + kStoredPassword.size());
  }
  EXPECT_EQ(testing_support::stop_watching_freed_blocks(), 2);
}

// The proxy password's key, read from its file for each seal and opening,
// leaves no copy behind either.
TEST_F(VaultKeyScrubTest, TheProxyPasswordKeyLeavesNoCopy) {
  UserKeyProtection protection(data_dir.parent_path() / "config" / "proxy-password.key");
  const auto sealed = protection.protect(SecretBytes::from_text("proxy secret"));
  ASSERT_TRUE(sealed.ok()) << sealed.error().text();
  const auto key = core::read_file(data_dir.parent_path() / "config" / "proxy-password.key");
  ASSERT_TRUE(key.ok());
  watch(bytes_of(*key), {});

  ASSERT_TRUE(protection.unprotect(*sealed).ok());
  ASSERT_TRUE(protection.protect(SecretBytes::from_text("proxy secret")).ok());

  EXPECT_EQ(testing_support::stop_watching_freed_blocks(), 0);
}

}  // namespace
}  // namespace quillet::storage
