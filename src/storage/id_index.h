// The positions of a store's records by id, built once per published snapshot
// (StoreSnapshot::index), so that a look-up by id costs the same however many
// records the store holds. With several records of one id, the first one's.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillet::storage {

template <class Record>
class IdIndex {
 public:
  // The ids are viewed, not copied: the index lives inside the snapshot that
  // holds the list.
  explicit IdIndex(const std::vector<Record>& list) {
    positions_.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) positions_.try_emplace(list[i].id, i);
  }

  std::optional<std::size_t> find(std::string_view id) const {
    const auto found = positions_.find(id);
    if (found == positions_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::unordered_map<std::string_view, std::size_t> positions_;
};

}  // namespace quillet::storage
