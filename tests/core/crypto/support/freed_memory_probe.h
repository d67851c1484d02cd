// A memory resource that looks at every block handed back to it before
// freeing it, installed as the process's default resource for its lifetime.
// Secret containers draw their memory from the default resource, so a test
// can check that a secret's bytes were zeroed before its memory was freed,
// without reading freed memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

namespace quillet::crypto::testing {

class FreedMemoryProbe : public std::pmr::memory_resource {
 public:
  FreedMemoryProbe() : previous_(std::pmr::set_default_resource(this)) {}
  ~FreedMemoryProbe() override { std::pmr::set_default_resource(previous_); }
  FreedMemoryProbe(const FreedMemoryProbe&) = delete;
  FreedMemoryProbe& operator=(const FreedMemoryProbe&) = delete;

  struct Block {
    std::size_t size;
    bool zeroed;        // every byte was zero when the block was handed back
    bool held_pattern;  // the block still held the watched byte pattern
  };

  // Blocks that contain these bytes when freed are flagged held_pattern.
  void watch_for(std::span<const std::uint8_t> pattern) {
    pattern_.assign(pattern.begin(), pattern.end());
  }

  const std::vector<Block>& freed() const { return freed_; }
  std::size_t live_blocks() const { return live_; }

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    ++live_;
    return previous_->allocate(bytes, alignment);
  }

  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    const auto* begin = static_cast<const std::uint8_t*>(p);
    const std::span<const std::uint8_t> block(begin, bytes);
    const bool zeroed = std::all_of(block.begin(), block.end(), [](auto b) { return b == 0; });
    const bool held = !pattern_.empty() && std::search(block.begin(), block.end(), pattern_.begin(),
                                                       pattern_.end()) != block.end();
    freed_.push_back({bytes, zeroed, held});
    --live_;
    previous_->deallocate(p, bytes, alignment);
  }

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::pmr::memory_resource* previous_;
  std::vector<std::uint8_t> pattern_;
  std::vector<Block> freed_;
  std::size_t live_ = 0;
};

}  // namespace quillet::crypto::testing
