/*
 * Replaces the program's global operators new and delete so that freed blocks can be searched for
 * watched byte strings while their memory is still valid. Blocks come from malloc or
 * aligned_alloc, and the operators delete end in release, which passes the block to inspect before
 * freeing it. A flag turns the search on and off, and a counter gathers the hits between the two
 * calls.
 */
#include "support/freed_block_watch.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Set up before watching starts; read while it runs.
std::vector<std::vector<std::uint8_t>> g_watched;
std::atomic<bool> g_watching{false};
std::atomic<int> g_copies_freed{0};

// Runs inside operator delete, so it must not allocate or free through the operators here. Each
// string counts once per block, however often it occurs there. An empty string would match every
// block.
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

void* allocate(std::size_t size) {
  // malloc(0) may return null, which would look like a failure, so at least one byte is asked for.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes aligned to 64
  // become 163 / 64 * 64 = 128, and 0 bytes become 64.
  const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
  if (void* block = std::aligned_alloc(align, rounded)) return block;
  throw std::bad_alloc();
}

void release(void* block) noexcept {
  // The usable size can exceed the size asked for; the whole of it is searched. It also makes the
  // size given to the sized operators delete unnecessary.
  if (block != nullptr) inspect(block, malloc_usable_size(block));
  std::free(block);
}

}  // namespace

namespace quillet::testing_support {

void watch_freed_blocks(std::vector<std::vector<std::uint8_t>> secrets) {
  // The flag goes down first, so that freeing the previous list is not searched, and comes up
  // last, when list and counter are ready. No other thread may still be inside inspect here, since
  // the list has no lock.
  g_watching = false;
  g_watched.clear();
  g_watched = std::move(secrets);
  g_copies_freed = 0;
  g_watching = true;
}

int stop_watching_freed_blocks() {
  g_watching = false;
  return g_copies_freed;
}

}  // namespace quillet::testing_support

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
  // This form is noexcept: an exception that left it would end the program, so failure becomes
  // null.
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
