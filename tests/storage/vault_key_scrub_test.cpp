// Whether the vault's key survives in freed memory. This program replaces the
// global operator new and delete: while a key is watched, every block handed
// back is searched for the key's bytes at the moment it is freed, so a copy
// left in an unwiped buffer (a std::vector, a std::string, a JSON value) is
// seen without ever reading freed memory.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/crypto/argon2.h"
#include "core/crypto/base64.h"
#include "core/files.h"
#include "core/record.h"
#include "storage/support/vault_fixture.h"
#include "storage/vault_lifecycle.h"

namespace {

std::array<std::uint8_t, quillet::crypto::SecretKey::kSize> g_watched{};
std::atomic<bool> g_watching{false};
std::atomic<int> g_copies_freed{0};

void inspect(void* block, std::size_t size) {
  if (block == nullptr || !g_watching.load() || size < g_watched.size()) return;
  const auto* begin = static_cast<const std::uint8_t*>(block);
  if (std::search(begin, begin + size, g_watched.begin(), g_watched.end()) != begin + size) {
    ++g_copies_freed;
  }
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

class VaultKeyScrubTest : public testing::VaultFixture {
 protected:
  void TearDown() override {
    g_watching = false;
    VaultFixture::TearDown();
  }

  // Starts watching for the key of the vault in the data folder.
  void watch_the_vault_key() {
    const auto config =
        *core::parse_record<VaultConfig>(*core::read_file(data_dir / "vault_config.json"));
    const auto key = *crypto::derive_key(kPassword.bytes(), *crypto::base64_decode(config.salt));
    std::copy(key.bytes().begin(), key.bytes().end(), g_watched.begin());
    g_copies_freed = 0;
    g_watching = true;
  }

  void add_entry() {
    VaultEntry e;
    e.id = "id-gm";
    e.name = "Mail";
    e.abbreviation = "gm";
    e.password = SecretBytes::from_text("hunter2");
    e.created_at = e.updated_at = "2026-05-28T20:26:40+00:00";
    auto entries = state->vault_entries_snapshot();
    entries.push_back(std::move(e));
    state->set_vault_entries(std::move(entries));
  }
};

TEST_F(VaultKeyScrubTest, AnUnlockedThenLockedVaultLeavesNoCopyOfItsKey) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  watch_the_vault_key();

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

// The check above can fail: a plain copy of the key is seen as it is freed.
TEST_F(VaultKeyScrubTest, APlainCopyOfTheKeyIsSeen) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  watch_the_vault_key();
  {
    const std::vector<std::uint8_t> copy(g_watched.begin(), g_watched.end());
    EXPECT_EQ(copy.size(), crypto::SecretKey::kSize);
  }
  g_watching = false;
  EXPECT_EQ(g_copies_freed, 1);
}

}  // namespace
}  // namespace quillet::storage
