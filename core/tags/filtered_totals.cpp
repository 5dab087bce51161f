/*
 * Works out project time totals that honour the entry tag filter and falls back to the store's own
 * project totals whenever the filter is off.
 */
#include "core/tags/filtered_totals.hpp"

namespace tallyhour {

Time filteredProjectTotal(const WorkspaceStore& store, std::string_view projectId, const EntryTagFilter& tags)
{
  if (!tags.active())
    return store.getProjectTotal(projectId);
  const ProjectEntries* group = store.entryIndex().project(projectId);
  if (!group)
    return 0;
  const EntryList& entries = store.state().entries;
  Time total = 0;
  // Each byStart value is a position in the store's entry list.
  for (const auto& [start, position] : group->byStart) {
    const TimeEntry& entry = entries[position];
    if (tags.matches(entry))
      total += entry.durationMs;
  }
  return total;
}

FilteredProjectTotals::FilteredProjectTotals(const WorkspaceStore& store, const EntryTagFilter& tags)
    : store_(store), filtered_(tags.active())
{
  tags.forEachMatch([&](std::string_view entryId) {
    // Filtered ids of entries that no longer exist are skipped. Totals are fixed at construction,
    // so later store changes are not reflected.
    if (const TimeEntry* entry = store.findEntry(entryId))
      totals_[entry->projectId] += entry->durationMs;
  });
}

Time FilteredProjectTotals::of(std::string_view projectId) const
{
  if (!filtered_)
    return store_.getProjectTotal(projectId);
  const auto found = totals_.find(projectId);
  return found == totals_.end() ? 0 : found->second;
}

} // namespace tallyhour
