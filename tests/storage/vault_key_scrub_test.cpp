// Whether the vault's key, a stored password or the proxy password's key
// survives in freed memory. This program replaces the global operator new and
// delete: while secrets are watched, every block handed back is searched for
// their bytes at the moment it is freed, so a copy left in an unwiped buffer
// (a std::vector, a std::string, a JSON value, a buffer that grew) is seen
// without ever reading freed memory.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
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

namespace {

// Set up before watching starts; read while it runs.
std::vector<std::vector<std::uint8_t>> g_watched;
std::atomic<bool> g_watching{false};
std::atomic<int> g_copies_freed{0};

void inspect(void* block, std::size_t size) {
  if (block == nullptr || !g_watching.load()) return;
  const auto* begin = static_cast<const std::uint8_t*>(block);
  for (const auto& secret : g_watched) {
    if (size >= secret.size() &&
        std::search(begin, begin + size, secret.begin(), secret.end()) != begin + size) {
      ++g_copies_freed;
    }
  }
}

// Starts watching for these secrets. They are taken by value and moved in,
// so that no copy of them is freed while watching.
void watch(std::vector<std::uint8_t> secret, std::vector<std::uint8_t> another = {}) {
  g_watching = false;
  g_watched.clear();
  g_watched.push_back(std::move(secret));
  if (!another.empty()) g_watched.push_back(std::move(another));
  g_copies_freed = 0;
  g_watching = true;
}

void* allocate(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
  if (void* block = std::aligned_alloc(align, rounded)) return block;
  throw std::bad_alloc();
}

void release(void* block) noexcept {
  if (block != nullptr) inspect(block, malloc_usable_size(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& nothrow) noexcept {
  return operator new(size, alignment, nothrow);
}
void operator delete(void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}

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

class VaultKeyScrubTest : public testing::VaultFixture {
 protected:
  void TearDown() override {
    g_watching = false;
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
  watch(vault_key());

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

  g_watching = false;
  EXPECT_EQ(g_copies_freed, 0);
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

  g_watching = false;
  EXPECT_EQ(g_copies_freed, 0);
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
  g_watching = false;
  EXPECT_EQ(g_copies_freed, 2);
}

// The proxy password's key, read from its file for each seal and opening,
// leaves no copy behind either.
TEST_F(VaultKeyScrubTest, TheProxyPasswordKeyLeavesNoCopy) {
  UserKeyProtection protection(data_dir.parent_path() / "config" / "proxy-password.key");
  const auto sealed = protection.protect(SecretBytes::from_text("proxy secret"));
  ASSERT_TRUE(sealed.ok()) << sealed.error().text();
  const auto key = core::read_file(data_dir.parent_path() / "config" / "proxy-password.key");
  ASSERT_TRUE(key.ok());
  watch(bytes_of(*key));

  ASSERT_TRUE(protection.unprotect(*sealed).ok());
  ASSERT_TRUE(protection.protect(SecretBytes::from_text("proxy secret")).ok());

  g_watching = false;
  EXPECT_EQ(g_copies_freed, 0);
}

}  // namespace
}  // namespace quillet::storage
