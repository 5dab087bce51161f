/*
 * Keeps lookup structures that mirror a list of time entries position by position. These are a map
 * from id hash to position, starts and ends for overlap searches, a histogram of durations in
 * minutes, and totals per project and per activity group. Callers report each change through
 * added, removed, moved and replaced, always passing the entry's values as they were indexed, so
 * totals can be undone exactly. WorkspaceStore does this in replaceEntry and removeEntry.
 */
#include "core/store/entry_index.hpp"

#include "core/base/durations.hpp"

#include <algorithm>
#include <limits>

namespace tallyhour {
namespace {

std::string_view activityGroupOf(const TimeEntry& entry)
{
  // Entries without an activity share the noActivityGroup group.
  return entry.activityId ? std::string_view(*entry.activityId) : noActivityGroup;
}

// Durations are counted by the minute, rounded up. Only the longest is asked for, as a bound on
// how far back overlaps are looked for: a bound up to a minute too generous looks at a few more
// entries, where exact durations would keep a counter for nearly every entry.
Time durationMinutes(Time durationMs)
{
  // E.g. one minute and one millisecond counts as 2 minutes; zero and negative durations count as
  // 0.
  return durationMs <= 0 ? 0 : (durationMs + msPerMinute - 1) / msPerMinute;
}

} // namespace

void EntryGroup::add(const TimeEntry& entry, std::size_t position)
{
  // Open entries are those not invoiced. openBillableCount counts only billable open entries with
  // a positive duration, while openBillableMs sums all billable open ones. remove() must receive
  // the same values add() saw.
  totalMs += entry.durationMs;
  byStart.emplace(entry.startTime, position);
  if (entry.invoiced) {
    invoicedMs += entry.durationMs;
    ++invoicedCount;
  } else {
    openByStart.emplace(entry.startTime, position);
    openBillableMs += entry.billable ? entry.durationMs : 0;
    openBillableCount += entry.billable && entry.durationMs > 0 ? 1 : 0;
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
    openBillableCount -= entry.billable && entry.durationMs > 0 ? 1 : 0;
  }
}

void EntryGroup::move(const TimeEntry& entry, std::size_t from, std::size_t to)
{
  // Only the position changes, so the totals stay as they are.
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
  ends_.reserve(entries.size());
  std::size_t position = 0;
  for (const auto& entry : entries)
    added(entry, position++);
}

std::uint64_t EntryIndex::idKey(std::string_view id)
{
  // Different ids can share a key; position() resolves this by comparing the stored id.
  return std::hash<std::string_view>{}(id);
}

std::optional<std::size_t> EntryIndex::position(const EntryList& entries, std::string_view id) const
{
  // Equal keys are in position order, so the first that is really this id is the lowest.
  const std::uint64_t key = idKey(id);
  for (auto it = positions_.lower_bound({key, 0}); it != positions_.end() && it->first == key; ++it) {
    if (entries[it->second].id == id)
      return it->second;
  }
  return std::nullopt;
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
  // The scan begins at start minus the longest duration, rounded up to minutes, since no entry
  // starting earlier can reach `start`. upper_bound with the largest position also skips entries
  // starting exactly there, which end at or before `start`. E.g. with a longest entry of 90
  // minutes and start at 10:00, only starts after 8:30 are checked.
  const Time longest = durations_.empty() ? 0 : durations_.rbegin()->first * msPerMinute;
  const std::pair<Time, std::size_t> earliest{start - longest, std::numeric_limits<std::size_t>::max()};
  for (auto it = byStart_.upper_bound(earliest); it != byStart_.end() && it->first < end; ++it) {
    if (start < ends_[it->second])
      result.push_back(it->second);
  }
  return result;
}

void EntryIndex::added(const TimeEntry& entry, std::size_t position)
{
  positions_.emplace(idKey(entry.id), position);
  // ends_ grows to fit the position. The project record and the activity group are created on
  // first use.
  if (position >= ends_.size())
    ends_.resize(position + 1);
  ends_[position] = entry.startTime + entry.durationMs;
  ++durations_[durationMinutes(entry.durationMs)];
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
  positions_.erase({idKey(entry.id), position});
  byStart_.erase({entry.startTime, position});
  // Only the last slot is dropped; an inner slot stays until moved() fills it from the last entry.
  if (position + 1 == ends_.size())
    ends_.pop_back();
  // Buckets that fall to 0 are erased, so durations_.rbegin() stays the longest duration still
  // present.
  if (const auto found = durations_.find(durationMinutes(entry.durationMs));
      found != durations_.end() && --found->second == 0)
    durations_.erase(found);
  if (const auto found = projects_.find(entry.projectId); found != projects_.end()) {
    ProjectEntries& project = found->second;
    project.remove(entry, position);
    if (const auto group = project.activities.find(activityGroupOf(entry));
        group != project.activities.end()) {
      group->second.remove(entry, position);
      // Empty groups and projects are erased, so project() returns null and the store's totals
      // read 0 for a project without entries.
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
  const std::uint64_t key = idKey(entry.id);
  positions_.erase({key, from});
  positions_.emplace(key, to);
  byStart_.erase({entry.startTime, from});
  byStart_.emplace(entry.startTime, to);
  // In removeEntry `from` is the last position, so its ends_ slot is dropped after the copy.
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
  // Removes and then adds at the same position; ends_ may shrink and grow back when this is the
  // last slot.
  removed(before, position);
  added(after, position);
}

} // namespace tallyhour
