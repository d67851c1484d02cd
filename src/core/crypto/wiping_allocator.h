// An allocator for secret material: every block is overwritten with zeros
// (OPENSSL_cleanse, which the optimiser cannot drop) before it goes back to
// the memory resource it came from, so a container that grows or dies
// leaves no copy of its bytes in freed memory. Blocks come from
// std::pmr::get_default_resource() as it was when the allocator was made.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <memory_resource>
#include <type_traits>

namespace quillet::crypto {

template <class T>
class WipingAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  WipingAllocator() noexcept : upstream_(std::pmr::get_default_resource()) {}
  template <class U>
  WipingAllocator(const WipingAllocator<U>& other) noexcept : upstream_(other.upstream()) {}

  T* allocate(std::size_t n) {
    return static_cast<T*>(upstream_->allocate(n * sizeof(T), alignof(T)));
  }

  void deallocate(T* p, std::size_t n) noexcept {
    OPENSSL_cleanse(p, n * sizeof(T));
    upstream_->deallocate(p, n * sizeof(T), alignof(T));
  }

  std::pmr::memory_resource* upstream() const noexcept { return upstream_; }

  template <class U>
  bool operator==(const WipingAllocator<U>& other) const noexcept {
    return upstream_->is_equal(*other.upstream());
  }

 private:
  std::pmr::memory_resource* upstream_;
};

}  // namespace quillet::crypto
