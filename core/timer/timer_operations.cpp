/*
 * Starts, stops and restarts the workspace timer. timerFor checks a start and builds an
 * ActiveTimer without writing anything, and startTimer and restartEntry store that timer.
 * stopTimer and enforceBlockedAreas choose a stop time and pass it to finishTimer, which turns the
 * timer into an entry. Each write happens inside its own StoreTransaction scope, and the matching
 * hook is emitted after that scope closes.
 */
#include "core/store/store.hpp"
#include "core/store/transaction.hpp"

#include "core/base/text.hpp"
#include "core/model/serialise.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// The shortest entry a timer leaves, so that a start and an immediate stop still record something.
constexpr Time minimumTimerEntryMs = 1'000;

} // namespace

// Refuses when time tracking is unavailable, the current instant is not free, or the activity does
// not resolve for the project. The note is trimmed, and billable falls back to the project and
// activity default; because it is const, callers can test a start before changing anything.
Result<ActiveTimer> WorkspaceStore::timerFor(std::string_view projectId, const TimerStart& start) const
{
  if (auto missing = missingCapability("timeTracking"))
    return std::unexpected(*missing);
  const Time now = services_.clock.now();
  TRY(instantFree(now));
  const auto activityId = TRY(resolveActivityForProject(start.activityId, projectId, false));
  ActiveTimer timer;
  timer.projectId = std::string(projectId);
  timer.activityId = activityId;
  timer.startedAt = now;
  timer.note = trim(start.note);
  timer.billable = start.billable.value_or(getBillableDefault(projectId, activityId.value_or("")));
  return timer;
}

Result<ActiveTimer> WorkspaceStore::startTimer(const TimerStart& start)
{
  if (auto missing = missingCapability("timeTracking"))
    return std::unexpected(*missing);
  const Project* project = selectedProject();
  if (!project)
    return std::unexpected(error("projectRequired"));
  if (state_.activeTimer)
    return std::unexpected(error("timerAlreadyRunning"));
  // The timer always runs on the selected project, and a second timer is refused before anything
  // is built.
  const ActiveTimer timer = TRY(timerFor(project->id, start));
  {
    StoreTransaction transaction(*this);
    transaction.activeTimer() = timer;
  }
  emitHook("timer:started", Json{{"timer", toJson(timer)}});
  return timer;
}

Result<TimeEntry> WorkspaceStore::stopTimer(std::optional<Time> stoppedAt)
{
  if (!state_.activeTimer)
    return std::unexpected(error("noTimerRunning"));
  const Time startedAt = state_.activeTimer->startedAt;
  // Only a stop time the caller chose must lie after the start: the clock itself may have been set
  // back since, and the timer must still stop (the entry then keeps its minimum length).
  if (stoppedAt && *stoppedAt <= startedAt)
    return std::unexpected(error("invalidTimerStop"));
  Time stop = stoppedAt.value_or(services_.clock.now());
  // A blocked area that starts between the timer's start and the stop pulls the stop back to the
  // area's start.
  if (const auto blocked = firstStartingBetween(state_.blockedAreas, startedAt, stop))
    stop = blocked->start;
  return finishTimer(stop);
}

TimeEntry WorkspaceStore::finishTimer(Time stop)
{
  const ActiveTimer timer = *state_.activeTimer;
  TimeEntry entry;
  entry.id = services_.ids.next("entry");
  entry.projectId = timer.projectId;
  entry.activityId = timer.activityId;
  entry.startTime = timer.startedAt;
  // The entry is never shorter than minimumTimerEntryMs: a stop 200 ms after the start, or one
  // before it after the clock went back, still gives 1000 ms.
  entry.durationMs = std::max(minimumTimerEntryMs, stop - timer.startedAt);
  entry.note = timer.note;
  entry.billable = timer.billable;
  entry.createdAt = stop;
  {
    StoreTransaction transaction(*this);
    transaction.appendEntry(entry);
    // The entry's project becomes the selected project; it is written only when it differs.
    if (state_.selectedProjectId != timer.projectId)
      transaction.selectedProjectId() = timer.projectId;
    transaction.activeTimer().reset();
  }
  emitHook("timer:stopped", Json{{"entry", toJson(entry)}});
  return entry;
}

Result<ActiveTimer> WorkspaceStore::restartEntry(std::string_view entryId)
{
  if (auto missing = missingCapability("timeTracking"))
    return std::unexpected(*missing);
  const TimeEntry* entry = findEntry(entryId);
  if (!entry)
    return std::unexpected(error("entryNotFound"));
  if (state_.activeTimer)
    return std::unexpected(error("timerAlreadyRunning"));
  // The entry's project must still be valid. The new timer copies the entry's note, activity and
  // billable flag but starts now.
  TRY(requireProject(entry->projectId));
  const TimerStart start{
      .note = entry->note, .activityId = entry->activityId.value_or(""), .billable = entry->billable};
  const ActiveTimer timer = TRY(timerFor(entry->projectId, start));
  {
    StoreTransaction transaction(*this);
    if (state_.selectedProjectId != timer.projectId)
      transaction.selectedProjectId() = timer.projectId;
    transaction.activeTimer() = timer;
  }
  emitHook("timer:started", Json{{"timer", toJson(timer)}, {"restartedFromEntryId", std::string(entryId)}});
  return timer;
}

std::optional<BlockedStop> WorkspaceStore::enforceBlockedAreas(std::optional<Time> now)
{
  if (!state_.activeTimer)
    return std::nullopt;
  auto occurrence = firstStartingBetween(state_.blockedAreas, state_.activeTimer->startedAt,
                                         now.value_or(services_.clock.now()));
  if (!occurrence)
    return std::nullopt;
  // No stop time is checked here: the stop is the blocked area's start, and the occurrence is
  // returned together with the entry.
  return BlockedStop{finishTimer(occurrence->start), std::move(*occurrence)};
}

} // namespace tallyhour
