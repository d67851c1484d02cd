// The immutable content of a store as published after each change.
//
// A store hands out `std::shared_ptr<const StoreSnapshot<Root>>`: taking one is
// a pointer copy, never waits for a writer's file write, and stays valid (and
// unchanged) however the store changes later. `version` grows by one with each
// publication. `index<T>` gives a derived structure of the snapshot (the typing
// engine's abbreviation index, the search's lower-cased names, an id index),
// one per type T, built on first request and then shared by every holder of the
// snapshot.
#pragma once

#include <cstdint>
#include <map>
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

  // The index of type Index for this snapshot, built by `build(root())` on the
  // first request. The build runs outside the lock, so a slow build of one
  // index never holds up readers of another; should two threads build the same
  // index at once, the first one stored wins and both return it.
  template <class Index, class Build>
  const Index& index(Build&& build) const {
    const std::type_index key(typeid(Index));
    {
      std::lock_guard lock(index_mutex_);
      if (auto found = indexes_.find(key); found != indexes_.end()) {
        return *static_cast<const Index*>(found->second.get());
      }
    }
    std::shared_ptr<const void> built =
        std::make_shared<const Index>(std::forward<Build>(build)(root_));
    std::lock_guard lock(index_mutex_);
    auto [slot, inserted] = indexes_.try_emplace(key, std::move(built));
    return *static_cast<const Index*>(slot->second.get());
  }

 private:
  Root root_;
  std::uint64_t version_;
  mutable std::mutex index_mutex_;
  mutable std::map<std::type_index, std::shared_ptr<const void>> indexes_;
};

}  // namespace quillet::storage
