/*
 * Clears the span of one time entry by trimming the other entries that overlap it. Entries lying
 * wholly inside the span are removed, and entries crossing one edge are shortened or moved to
 * start at its end. An entry covering the whole span keeps its head and gets a new entry for its
 * tail. Invoiced entries are left as they are and reported as locked. All changes are collected
 * first and written through one StoreTransaction, and hooks are emitted for each change
 * afterwards.
 */
#include "core/store/store.hpp"
#include "core/store/transaction.hpp"

#include "core/model/serialise.hpp"

#include <algorithm>
#include <set>

namespace tallyhour {
namespace {

Time endOf(const TimeEntry& entry)
{
  return entry.startTime + entry.durationMs;
}

} // namespace

Result<FitResult> WorkspaceStore::fitEntry(std::string_view entryId,
                                           const std::optional<std::vector<std::string>>& candidateIds)
{
  if (auto missing = missingCapability("timeTracking"))
    return std::unexpected(*missing);
  const auto targetPosition = entryIndex_.position(state_.entries, entryId);
  if (!targetPosition)
    return std::unexpected(error("entryNotFound"));
  const TimeEntry& target = state_.entries[*targetPosition];
  const Time start = target.startTime;
  const Time end = endOf(target);

  // The overlapping entries in start order; listed candidates only when a list is given.
  std::vector<std::size_t> overlapping;
  // A target with zero or negative duration covers no span, so nothing counts as overlapping it.
  if (target.durationMs > 0)
    overlapping = entryIndex_.overlapping(start, end);
  if (candidateIds) {
    const std::set<std::string_view> listed(candidateIds->begin(), candidateIds->end());
    std::erase_if(overlapping,
                  [&](std::size_t position) { return !listed.contains(state_.entries[position].id); });
  }

  const Time now = services_.clock.now();
  FitResult result;
  std::vector<std::size_t> updatedPositions;
  std::vector<std::size_t> removedPositions;
  for (const std::size_t position : overlapping) {
    const TimeEntry& candidate = state_.entries[position];
    // The target itself and zero-length candidates are never changed.
    if (position == *targetPosition || candidate.durationMs <= 0)
      continue;
    if (candidate.invoiced) {
      result.locked.push_back(candidate.id);
      continue;
    }
    // With target 10:00–11:00, a candidate at 10:15–10:45 lies wholly inside and is removed.
    if (start <= candidate.startTime && endOf(candidate) <= end) {
      removedPositions.push_back(position);
      result.removed.push_back(candidate);
      continue;
    }
    TimeEntry updated = candidate;
    updated.updatedAt = now;
    // The candidate covers the whole span. For a candidate at 9:00–12:00 and a target at
    // 10:00–11:00, the candidate keeps 9:00–10:00 and a new entry takes 11:00–12:00, copying
    // project, activity, note and billable flag.
    if (candidate.startTime < start && end < endOf(candidate)) {
      TimeEntry tail;
      tail.id = services_.ids.next("entry");
      tail.projectId = candidate.projectId;
      tail.activityId = candidate.activityId;
      tail.startTime = end;
      tail.durationMs = endOf(candidate) - end;
      tail.note = candidate.note;
      tail.billable = candidate.billable;
      tail.createdAt = now;
      result.created.push_back({std::move(tail), candidate.id});
      updated.durationMs = start - candidate.startTime;
    } else if (candidate.startTime >= start) {
      updated.startTime = end;
      updated.durationMs = endOf(candidate) - end;
    } else {
      updated.durationMs = start - candidate.startTime;
    }
    updatedPositions.push_back(position);
    result.updated.push_back(std::move(updated));
  }

  if (!result.updated.empty() || !result.removed.empty()) {
    StoreTransaction transaction(*this);
    // updatedPositions and result.updated are pushed together, so index i pairs a position with
    // its new entry.
    for (std::size_t i = 0; i < updatedPositions.size(); ++i)
      transaction.replaceEntry(updatedPositions[i], result.updated[i]);
    for (const auto& tail : result.created)
      transaction.appendEntry(tail.entry);
    // A removal moves the last entry into the freed place; from the back, that entry is never one
    // still to be removed.
    std::sort(removedPositions.begin(), removedPositions.end(), std::greater<>());
    for (const std::size_t position : removedPositions)
      transaction.removeEntry(position);
  }
  // Hooks are emitted only after the transaction's scope has closed, in the order updated,
  // created, deleted.
  for (const auto& entry : result.updated)
    emitHook("entry:updated", Json{{"entry", toJson(entry)}});
  for (const auto& tail : result.created)
    emitHook("entry:created", Json{{"entry", toJson(tail.entry)}});
  for (const auto& entry : result.removed)
    emitHook("entry:deleted", Json{{"entry", toJson(entry)}, {"entryId", entry.id}});
  return result;
}

} // namespace tallyhour
