#pragma once

#include "core/store/store.hpp"
#include "core/tags/entry_tags.hpp"

#include <string>
#include <string_view>
#include <unordered_map>

namespace tallyhour {

// One project's tracked time as the views count it: the store's aggregate while the tag filter is
// off, else the sum of the project's entries that match it.
Time filteredProjectTotal(const WorkspaceStore& store, std::string_view projectId,
                          const EntryTagFilter& tags);

// The tracked time of many projects as the views count it, worked out once for a view: the store's
// aggregates while the tag filter is off, else the sums of the entries that carry a filter tag, so a
// view pays for what the filter lets through rather than for every entry of its projects.
class FilteredProjectTotals {
public:
  FilteredProjectTotals(const WorkspaceStore& store, const EntryTagFilter& tags);

  Time of(std::string_view projectId) const;

private:
  const WorkspaceStore& store_;
  bool filtered_ = false;
  std::unordered_map<std::string, Time, TextHash, std::equal_to<>> totals_;
};

} // namespace tallyhour
