/*
 * Turns pointer moves on the calendar grid into a proposed placement: decideDrag takes one
 * DragRequest and returns a DragOutcome with the snapped day, minutes and instants, whether the
 * item would change, and a refusal key when the drop would be refused. Creating draws a snapped
 * interval of at least the minimum length on the anchor's day. Moves and resizes wait for the
 * pixel threshold, work on the item's wall-clock minutes and check the day's obstacles: blocked
 * occurrences for entries, entries for blocked areas, none for a mode's items. A move onto an
 * obstacle is refused and a resize stops at the nearest one; an item running past midnight is
 * neither moved nor resized.
 */
#include "core/calendar/calendar_drag.hpp"

#include "core/base/durations.hpp"
#include "core/calendar/occurrences.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tallyhour {

Time instantOfMinute(LocalDate date, int minute)
{
  // Minute 1440 cannot be written as an hour and minute of the same day, so it becomes the next
  // local midnight.
  if (minute >= minutesPerDay)
    return localMidnight(addDays(date, 1));
  return localInstant(date, minute / 60, minute % 60);
}

std::optional<DragAction> dragActionNamed(std::string_view name)
{
  if (name == "create")
    return DragAction::create;
  if (name == "move")
    return DragAction::move;
  if (name == "resizeStart")
    return DragAction::resizeStart;
  if (name == "resizeEnd")
    return DragAction::resizeEnd;
  return std::nullopt;
}

std::optional<DraggedKind> draggedKindNamed(std::string_view name)
{
  if (name == "entry")
    return DraggedKind::entry;
  if (name == "blocked")
    return DraggedKind::blockedArea;
  if (name == "item")
    return DraggedKind::item;
  return std::nullopt;
}

namespace {

int snapped(double minute)
{
  // Rounds to the nearest step: 37 minutes gives 2.47 steps, so 30, and 38 gives 2.53 steps, so
  // 45.
  const auto steps = std::lround(minute / calendarSnapMinutes);
  return std::clamp(static_cast<int>(steps) * calendarSnapMinutes, 0, minutesPerDay);
}

// The intervals a dragged item must stay off on its day: blocked occurrences for an entry, entries
// for a blocked area, none for a mode's item.
std::vector<std::pair<Time, Time>> obstaclesOn(LocalDate date, DraggedKind kind, const BlockedAreaList& areas,
                                               const EntryList& entries, const EntryIndex& index)
{
  const Time from = localMidnight(date);
  const Time to = localMidnight(addDays(date, 1));
  std::vector<std::pair<Time, Time>> obstacles;
  if (kind == DraggedKind::item)
    return obstacles;
  if (kind == DraggedKind::entry) {
    for (const Occurrence& occurrence : occurrencesIn(areas, from, to))
      obstacles.emplace_back(occurrence.start, occurrence.end);
  } else {
    for (const std::size_t position : index.overlapping(from, to)) {
      const TimeEntry& entry = entries[position];
      obstacles.emplace_back(entry.startTime, entry.startTime + entry.durationMs);
    }
  }
  return obstacles;
}

bool meetsAny(const std::vector<std::pair<Time, Time>>& obstacles, Time start, Time end)
{
  // Intervals are half-open, so an obstacle ending at 10:00 does not meet an item starting at
  // 10:00.
  return std::any_of(obstacles.begin(), obstacles.end(),
                     [&](const auto& obstacle) { return obstacle.first < end && start < obstacle.second; });
}

void place(DragOutcome& outcome, LocalDate date, int startMinute, int endMinute)
{
  outcome.date = date;
  outcome.startMinute = startMinute;
  outcome.endMinute = endMinute;
  outcome.start = instantOfMinute(date, startMinute);
  outcome.end = instantOfMinute(date, endMinute);
}

// A new interval between the snapped anchor and pointer, at least the minimum long: extended the way
// the pointer went, or backwards where the day ends.
DragOutcome drawn(const DragRequest& request)
{
  const int anchor = snapped(request.anchor.minute);
  const int current = snapped(request.current.minute);
  int start = std::min(anchor, current);
  int end = std::max(anchor, current);
  if (end - start < calendarMinimumMinutes) {
    // The direction follows the unsnapped minutes. With anchor and pointer both at 1436, both snap
    // to 1440; the end is capped at 1440 and the start becomes 1425, so the interval extends
    // backwards.
    if (request.current.minute >= request.anchor.minute) {
      end = std::min(minutesPerDay, start + calendarMinimumMinutes);
      start = end - calendarMinimumMinutes;
    } else {
      start = std::max(0, end - calendarMinimumMinutes);
      end = start + calendarMinimumMinutes;
    }
  }
  DragOutcome outcome;
  outcome.started = true;
  outcome.changed = true;
  // The interval always lands on the anchor's day, wherever the pointer is.
  place(outcome, request.anchor.date, start, end);
  return outcome;
}

int minutesOf(Time durationMs)
{
  // Rounds to the nearest minute: 89,999 ms gives 1 and 90,000 ms gives 2.
  return static_cast<int>((durationMs + msPerMinute / 2) / msPerMinute);
}

} // namespace

DragOutcome decideDrag(const DragRequest& request, const BlockedAreaList& areas, const EntryList& entries,
                       const EntryIndex& index)
{
  if (request.action == DragAction::create)
    return drawn(request);

  DragOutcome outcome;
  // Below the threshold `started` stays false, so the release counts as a click.
  if (request.distancePx < calendarDragThresholdPx)
    return outcome;
  outcome.started = true;

  const auto [itemDate, itemClock] = localDateAndClockOf(request.itemStart);
  // Seconds of the start are dropped here; the resize branches put the exact instants back.
  const int itemStartMinute = itemClock.hour * 60 + itemClock.minute;
  // The outcome keeps the item's own instants and carries the refusal, so `changed` comes out
  // false.
  if (request.itemEnd > localMidnight(addDays(itemDate, 1))) {
    place(outcome, itemDate, itemStartMinute, minutesPerDay);
    outcome.start = request.itemStart;
    outcome.end = request.itemEnd;
    outcome.refusal = std::string(segmentNotMovable);
    return outcome;
  }
  // Derived from the duration rather than the end's clock time, so an item ending at midnight gets
  // 1440 rather than 0.
  const int itemEndMinute =
      std::min(minutesPerDay, itemStartMinute + minutesOf(request.itemEnd - request.itemStart));
  const double shift = request.current.minute - request.anchor.minute;

  if (request.action == DragAction::move) {
    // The pointer's day offset is applied to the item's own date: dragging from Monday to
    // Wednesday moves the item two days.
    const LocalDate date = addDays(itemDate, daysBetween(request.anchor.date, request.current.date));
    // The duration is snapped too, so a 50-minute item (3.33 steps) moves as 45 minutes.
    const int duration =
        std::clamp(snapped(itemEndMinute - itemStartMinute), calendarMinimumMinutes, minutesPerDay);
    // The upper clamp keeps the moved item ending by midnight.
    const int start = std::clamp(snapped(itemStartMinute + shift), 0, minutesPerDay - duration);
    place(outcome, date, start, start + duration);
    const auto obstacles = obstaclesOn(date, request.kind, areas, entries, index);
    // A refused move still reports where it would land, so the refusal can be shown at that place.
    if (meetsAny(obstacles, outcome.start, outcome.end))
      outcome.refusal =
          std::string(request.kind == DraggedKind::entry ? dropOnBlockedArea : blockedAreaOnEntries);
  } else {
    const auto obstacles = obstaclesOn(itemDate, request.kind, areas, entries, index);
    const Time fixedStart = request.itemStart;
    const Time fixedEnd = request.itemEnd;
    if (request.action == DragAction::resizeEnd) {
      const int end =
          std::clamp(snapped(itemEndMinute + shift), itemStartMinute + calendarMinimumMinutes, minutesPerDay);
      place(outcome, itemDate, itemStartMinute, end);
      // The start is reset to the exact instant, because `place` built it from whole minutes.
      outcome.start = fixedStart;
      // Each obstacle starting inside the new span can only pull the end back, so the nearest one
      // wins, though never below the minimum length.
      for (const auto& [from, to] : obstacles) {
        if (from >= fixedStart && from < outcome.end)
          outcome.end = std::max(from, fixedStart + calendarMinimumMinutes * msPerMinute);
      }
      // The end minute is recomputed because the obstacles may have moved the end instant.
      outcome.endMinute = itemStartMinute + minutesOf(outcome.end - outcome.start);
    } else {
      const int start =
          std::clamp(snapped(itemStartMinute + shift), 0, itemEndMinute - calendarMinimumMinutes);
      place(outcome, itemDate, start, itemEndMinute);
      // The end is reset to the exact instant, mirroring the start in the end resize.
      outcome.end = fixedEnd;
      for (const auto& [from, to] : obstacles) {
        // Each obstacle ending inside the new span pushes the start forward, so the nearest one
        // wins, though never closer than the minimum length to the end.
        if (to <= fixedEnd && to > outcome.start)
          outcome.start = std::min(to, fixedEnd - calendarMinimumMinutes * msPerMinute);
      }
      outcome.startMinute = itemEndMinute - minutesOf(outcome.end - outcome.start);
    }
  }
  // Compares instants, so a snap that lands on the item's own place counts as no change.
  outcome.changed = outcome.start != request.itemStart || outcome.end != request.itemEnd;
  return outcome;
}

} // namespace tallyhour
