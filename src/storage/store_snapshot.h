// The immutable content of a store as published after each change.
//
// A store hands out `std::shared_ptr<const StoreSnapshot<Root>>`: taking one is
// a pointer copy, never waits for a writer's file write, and stays valid (and
// unchanged) however the store changes later. `version` grows by one with each
// publication. `index` is a slot for one derived structure per snapshot (for
// instance the typing engine's abbreviation index), built on first request and
// then shared by every holder of the snapshot.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace quillet::storage {

template <class Root>
class StoreSnapshot {
 public:
  StoreSnapshot(Root root, std::uint64_t version) : root_(std::move(root)), version_(version) {}
  StoreSnapshot(const StoreSnapshot&) = delete;
  StoreSnapshot& operator=(const StoreSnapshot&) = delete;

  const Root& root() const { return root_; }
  std::uint64_t version() const { return version_; }

  // The index of this snapshot, built once by `build(root())`; one index type
  // per root kind (asking with another type is a programming error and throws
  // std::bad_cast).
  template <class Index, class Build>
  const Index& index(Build&& build) const {
    std::call_once(index_once_, [&] {
      index_ = std::make_shared<const Index>(std::forward<Build>(build)(root_));
      index_type_ = std::type_index(typeid(Index));
    });
    if (index_type_ != std::type_index(typeid(Index))) throw std::bad_cast();
    return *static_cast<const Index*>(index_.get());
  }

 private:
  Root root_;
  std::uint64_t version_;
  mutable std::once_flag index_once_;
  mutable std::shared_ptr<const void> index_;
  mutable std::type_index index_type_{typeid(void)};
};

}  // namespace quillet::storage
