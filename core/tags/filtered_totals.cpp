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
  for (const auto& [start, position] : group->byStart) {
    const TimeEntry& entry = entries[position];
    if (tags.matches(entry))
      total += entry.durationMs;
  }
  return total;
}

} // namespace tallyhour
