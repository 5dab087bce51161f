#include "core/store/entry_index.hpp"

#include <algorithm>
#include <limits>

namespace tallyhour {
namespace {

std::string_view activityGroupOf(const TimeEntry& entry)
{
  return entry.activityId ? std::string_view(*entry.activityId) : noActivityGroup;
}

} // namespace

void EntryGroup::add(const TimeEntry& entry, std::size_t position)
{
  totalMs += entry.durationMs;
  byStart.emplace(entry.startTime, position);
  if (entry.invoiced) {
    invoicedMs += entry.durationMs;
    ++invoicedCount;
  } else {
    openByStart.emplace(entry.startTime, position);
    openBillableMs += entry.billable ? entry.durationMs : 0;
  }
}

void EntryGroup::remove(const TimeEntry& entry, std::size_t position)
{
  totalMs -= entry.durationMs;
  byStart.erase({entry.startTime, position});
  if (entry.invoiced) {
    invoicedMs -= entry.durationMs;
    --invoicedCount;
  } else {
    openByStart.erase({entry.startTime, position});
    openBillableMs -= entry.billable ? entry.durationMs : 0;
  }
}

void EntryGroup::move(const TimeEntry& entry, std::size_t from, std::size_t to)
{
  byStart.erase({entry.startTime, from});
  byStart.emplace(entry.startTime, to);
  if (!entry.invoiced) {
    openByStart.erase({entry.startTime, from});
    openByStart.emplace(entry.startTime, to);
  }
}

const EntryGroup* ProjectEntries::activity(std::string_view activityId) const
{
  const auto found = activities.find(activityId);
  return found == activities.end() ? nullptr : &found->second;
}

EntryIndex::EntryIndex(const EntryList& entries)
{
  positions_.reserve(entries.size());
  ends_.reserve(entries.size());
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

std::vector<std::size_t> EntryIndex::overlapping(Time start, Time end) const
{
  std::vector<std::size_t> result;
  const Time longest = durations_.empty() ? 0 : std::max<Time>(0, durations_.rbegin()->first);
  const std::pair<Time, std::size_t> earliest{start - longest, std::numeric_limits<std::size_t>::max()};
  for (auto it = byStart_.upper_bound(earliest); it != byStart_.end() && it->first < end; ++it) {
    if (start < ends_[it->second])
      result.push_back(it->second);
  }
  return result;
}

void EntryIndex::added(const TimeEntry& entry, std::size_t position)
{
  positions_.emplace(entry.id, position);
  if (position >= ends_.size())
    ends_.resize(position + 1);
  ends_[position] = entry.startTime + entry.durationMs;
  ++durations_[entry.durationMs];
  byStart_.emplace(entry.startTime, position);
  auto [found, inserted] = projects_.try_emplace(entry.projectId);
  ProjectEntries& project = found->second;
  project.add(entry, position);
  project.activities.try_emplace(std::string(activityGroupOf(entry))).first->second.add(entry, position);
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
  if (position + 1 == ends_.size())
    ends_.pop_back();
  if (const auto found = durations_.find(entry.durationMs); found != durations_.end() && --found->second == 0)
    durations_.erase(found);
  if (const auto found = projects_.find(entry.projectId); found != projects_.end()) {
    ProjectEntries& project = found->second;
    project.remove(entry, position);
    if (const auto group = project.activities.find(activityGroupOf(entry));
        group != project.activities.end()) {
      group->second.remove(entry, position);
      if (group->second.byStart.empty())
        project.activities.erase(group);
    }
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
  ends_[to] = ends_[from];
  if (from + 1 == ends_.size())
    ends_.pop_back();
  if (const auto found = projects_.find(entry.projectId); found != projects_.end()) {
    ProjectEntries& project = found->second;
    project.move(entry, from, to);
    if (const auto group = project.activities.find(activityGroupOf(entry)); group != project.activities.end())
      group->second.move(entry, from, to);
  }
}

void EntryIndex::replaced(const TimeEntry& before, const TimeEntry& after, std::size_t position)
{
  removed(before, position);
  added(after, position);
}

} // namespace tallyhour
