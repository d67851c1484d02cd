// The immutable content of a store as published after each change.
//
// A store hands out `std::shared_ptr<const StoreSnapshot<Root>>`: taking one is
// a pointer copy, never waits for a writer's file write, and stays valid (and
// unchanged) however the store changes later. `version` grows by one with each
// publication.
//
// A snapshot carries derived structures of its root (indexes), one per type:
// - prepared ones, made before the snapshot was shared: the store makes the
//   indexes registered with it (Store::prepare_index) on the thread that
//   publishes, or carries the previous snapshot's over when the change left
//   what they hold as it was. `prepared<T>()` only looks one up;
// - others built on the first request of `index<T>(build)` and then shared by
//   every holder of the snapshot; `index` answers with the prepared one when
//   there is one.
// Every build of an index, prepared or not, is counted on the thread that
// makes it (`index_builds_on_this_thread`), so that a test can show which
// threads build and which only read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace quillet::storage {

namespace snapshot_detail {
inline thread_local std::uint64_t t_index_builds = 0;
}  // namespace snapshot_detail

// How many indexes this thread has built so far.
inline std::uint64_t index_builds_on_this_thread() {
  return snapshot_detail::t_index_builds;
}

// Indexes made for a root before its snapshot is shared, by type.
class PreparedIndexes {
 public:
  template <class Index>
  void put(std::shared_ptr<const Index> index) {
    put(typeid(Index), std::move(index));
  }
  void put(std::type_index type, std::shared_ptr<const void> index) {
    for (auto& [held_type, held] : indexes_) {
      if (held_type == type) {
        held = std::move(index);
        return;
      }
    }
    indexes_.emplace_back(type, std::move(index));
  }

  template <class Index>
  std::shared_ptr<const Index> get() const {
    return std::static_pointer_cast<const Index>(get(typeid(Index)));
  }
  std::shared_ptr<const void> get(std::type_index type) const {
    for (const auto& [held_type, held] : indexes_) {
      if (held_type == type) return held;
    }
    return nullptr;
  }

  // Builds an index, counted on this thread.
  template <class Build>
  static auto build(Build&& build) {
    ++snapshot_detail::t_index_builds;
    return std::forward<Build>(build)();
  }

 private:
  std::vector<std::pair<std::type_index, std::shared_ptr<const void>>> indexes_;
};

template <class Root>
class StoreSnapshot {
 public:
  StoreSnapshot(Root root, std::uint64_t version, PreparedIndexes prepared = {})
      : StoreSnapshot(std::make_shared<const Root>(std::move(root)), version, std::move(prepared)) {
  }
  StoreSnapshot(std::shared_ptr<const Root> root, std::uint64_t version, PreparedIndexes prepared)
      : root_(std::move(root)), version_(version), prepared_(std::move(prepared)) {}
  StoreSnapshot(const StoreSnapshot&) = delete;
  StoreSnapshot& operator=(const StoreSnapshot&) = delete;

  const Root& root() const { return *root_; }
  // The root, to be shared by a later snapshot of the same content.
  const std::shared_ptr<const Root>& shared_root() const { return root_; }
  std::uint64_t version() const { return version_; }
  const PreparedIndexes& prepared_indexes() const { return prepared_; }

  // The prepared index of type Index; null when none was prepared.
  template <class Index>
  const Index* prepared() const {
    return static_cast<const Index*>(prepared_.get(typeid(Index)).get());
  }

  // The index of type Index for this snapshot: the prepared one, else the one
  // built by `build(root())` on the first request. The build runs outside the
  // lock, so a slow build of one index never holds up readers of another;
  // should two threads build the same index at once, the first one stored wins
  // and both return it.
  template <class Index, class Build>
  const Index& index(Build&& build) const {
    if (const Index* ready = prepared<Index>()) return *ready;
    const std::type_index key(typeid(Index));
    {
      std::lock_guard lock(index_mutex_);
      if (auto found = indexes_.find(key); found != indexes_.end()) {
        return *static_cast<const Index*>(found->second.get());
      }
    }
    std::shared_ptr<const void> built = PreparedIndexes::build(
        [&] { return std::make_shared<const Index>(std::forward<Build>(build)(*root_)); });
    std::lock_guard lock(index_mutex_);
    auto [slot, inserted] = indexes_.try_emplace(key, std::move(built));
    return *static_cast<const Index*>(slot->second.get());
  }

 private:
  std::shared_ptr<const Root> root_;
  std::uint64_t version_;
  PreparedIndexes prepared_;
  mutable std::mutex index_mutex_;
  mutable std::map<std::type_index, std::shared_ptr<const void>> indexes_;
};

}  // namespace quillet::storage
