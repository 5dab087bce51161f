#pragma once

#include "core/store/entry_index.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace tallyhour {

// Finds a record of a short list (projects, activities, customers) by id in constant time. The
// positions are remembered and checked on every use: a position that no longer holds the id, or an
// id not found, rebuilds them from the list. So the cache is never wrong, however the list changed,
// and costs one pass over the list after a change that moved records.
template <class List> class PositionCache {
public:
  // The first record with this id.
  std::optional<std::size_t> find(const List& list, std::string_view id) const
  {
    if (const auto known = lookup(list, id))
      return known;
    rebuild(list);
    return lookup(list, id);
  }

private:
  std::optional<std::size_t> lookup(const List& list, std::string_view id) const
  {
    const auto found = positions_.find(id);
    if (found == positions_.end() || found->second >= list.size() || list[found->second].id != id)
      return std::nullopt;
    return found->second;
  }

  void rebuild(const List& list) const
  {
    positions_.clear();
    positions_.reserve(list.size());
    std::size_t position = 0;
    for (const auto& record : list)
      positions_.try_emplace(record.id, position++);
  }

  mutable TextMap<std::size_t> positions_;
};

} // namespace tallyhour
