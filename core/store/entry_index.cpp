#include "core/store/entry_index.hpp"

#include <algorithm>

namespace tallyhour {

EntryIndex::EntryIndex(const EntryList& entries)
{
  positions_.reserve(entries.size());
  std::size_t position = 0;
  for (const auto& entry : entries)
    added(entry, position++);
}

std::optional<std::size_t> EntryIndex::position(std::string_view id) const
{
  const auto [first, last] = positions_.equal_range(id);
  if (first == last)
    return std::nullopt;
  std::size_t lowest = first->second;
  for (auto it = std::next(first); it != last; ++it)
    lowest = std::min(lowest, it->second);
  return lowest;
}

const ProjectEntries* EntryIndex::project(std::string_view projectId) const
{
  const auto found = projects_.find(projectId);
  return found == projects_.end() ? nullptr : &found->second;
}

std::size_t EntryIndex::activityUses(std::string_view activityId) const
{
  const auto found = activityUses_.find(activityId);
  return found == activityUses_.end() ? 0 : found->second;
}

void EntryIndex::added(const TimeEntry& entry, std::size_t position)
{
  positions_.emplace(entry.id, position);
  byStart_.emplace(entry.startTime, position);
  auto [found, inserted] = projects_.try_emplace(entry.projectId);
  ProjectEntries& project = found->second;
  project.totalMs += entry.durationMs;
  project.invoicedCount += entry.invoiced ? 1 : 0;
  project.byStart.emplace(entry.startTime, position);
  if (entry.activityId)
    ++activityUses_[*entry.activityId];
}

void EntryIndex::removed(const TimeEntry& entry, std::size_t position)
{
  const auto [first, last] = positions_.equal_range(entry.id);
  for (auto it = first; it != last; ++it) {
    if (it->second == position) {
      positions_.erase(it);
      break;
    }
  }
  byStart_.erase({entry.startTime, position});
  if (const auto found = projects_.find(entry.projectId); found != projects_.end()) {
    ProjectEntries& project = found->second;
    project.totalMs -= entry.durationMs;
    project.invoicedCount -= entry.invoiced ? 1 : 0;
    project.byStart.erase({entry.startTime, position});
    if (project.byStart.empty())
      projects_.erase(found);
  }
  if (entry.activityId) {
    if (const auto found = activityUses_.find(*entry.activityId);
        found != activityUses_.end() && --found->second == 0) {
      activityUses_.erase(found);
    }
  }
}

void EntryIndex::moved(const TimeEntry& entry, std::size_t from, std::size_t to)
{
  const auto [first, last] = positions_.equal_range(entry.id);
  for (auto it = first; it != last; ++it) {
    if (it->second == from) {
      it->second = to;
      break;
    }
  }
  byStart_.erase({entry.startTime, from});
  byStart_.emplace(entry.startTime, to);
  if (const auto found = projects_.find(entry.projectId); found != projects_.end()) {
    found->second.byStart.erase({entry.startTime, from});
    found->second.byStart.emplace(entry.startTime, to);
  }
}

void EntryIndex::replaced(const TimeEntry& before, const TimeEntry& after, std::size_t position)
{
  removed(before, position);
  added(after, position);
}

} // namespace tallyhour
