/*
 * Answers questions about blocked areas: which other areas and which entries an area's occurrences
 * meet within its check window, which wall-clock minutes of a day are blocked, the free range
 * around a minute, and the first start an interval can take without meeting an occurrence.
 * freeMinutesAround builds on blockedMinutesOfDay and walks its sorted, joined ranges in one pass.
 * firstFreeStart asks firstOverlap again and again, each time jumping to the end of the occurrence
 * that blocks.
 */
#include "core/calendar/blocked_area_queries.hpp"

#include <algorithm>
#include <unordered_set>

namespace tallyhour {

std::vector<std::string> areasOverlapping(const BlockedAreaList& areas, const BlockedArea& area, Time now)
{
  // Both area queries take the window from checkWindow relative to `now`, so the two answers cover
  // the same span.
  const auto [from, to] = checkWindow(area, now);
  std::vector<std::string> result;
  for (const auto& other : areas) {
    if (other.id != area.id && occurrencesMeet(area, other, from, to))
      result.push_back(other.id);
  }
  return result;
}

std::vector<std::size_t> entriesCoveredBy(const EntryIndex& index, const BlockedArea& area, Time now)
{
  const auto [from, to] = checkWindow(area, now);
  std::vector<std::size_t> result;
  // One entry can meet several occurrences: `seen` drops the repeats while `result` keeps the
  // order in which positions were first met.
  std::unordered_set<std::size_t> seen;
  OccurrenceCursor cursor(area, from, to);
  while (const auto occurrence = cursor.next()) {
    for (const std::size_t position : index.overlapping(occurrence->start, occurrence->end)) {
      if (seen.insert(position).second)
        result.push_back(position);
    }
  }
  return result;
}

std::vector<MinuteRange> blockedMinutesOfDay(const BlockedAreaList& areas, LocalDate day)
{
  constexpr int minutesPerDay = 1440;
  const Time midnight = localMidnight(day);
  const Time nextMidnight = localMidnight(addDays(day, 1));
  std::vector<MinuteRange> ranges;
  for (const auto& occurrence : occurrencesIn(areas, midnight, nextMidnight)) {
    // An occurrence that began on the day before is clipped to minute 0.
    const int start = occurrence.start < midnight ? 0 : minuteOfDay(occurrence.start);
    // The minute of the last covered millisecond, so an end within a minute blocks that minute.
    const int end = occurrence.end > nextMidnight ? minutesPerDay : minuteOfDay(occurrence.end - 1) + 1;
    // The max keeps a range from ending before it starts.
    ranges.push_back({start, std::max(start, end)});
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const MinuteRange& a, const MinuteRange& b) { return a.start < b.start; });
  std::vector<MinuteRange> joined;
  for (const auto& range : ranges) {
    // Because the ranges are sorted by start, only the last joined range can take the next one;
    // `<=` also joins touching ranges, so [60,120) and [120,180) become [60,180).
    if (!joined.empty() && range.start <= joined.back().end)
      joined.back().end = std::max(joined.back().end, range.end);
    else
      joined.push_back(range);
  }
  return joined;
}

std::optional<MinuteRange> freeMinutesAround(const BlockedAreaList& areas, LocalDate day, int minute)
{
  MinuteRange free{0, 1440};
  for (const auto& blocked : blockedMinutesOfDay(areas, day)) {
    // Blocked ranges before the minute push free.start to their end, and the first range after it
    // sets free.end and ends the walk; with [0,480) and [720,780) blocked, minute 600 gives
    // [480,720).
    if (blocked.start <= minute && minute < blocked.end)
      return std::nullopt;
    if (blocked.end <= minute)
      free.start = blocked.end;
    else if (blocked.start > minute) {
      free.end = blocked.start;
      break;
    }
  }
  return free;
}

std::optional<Time> firstFreeStart(const BlockedAreaList& areas, Time at, Time durationMs)
{
  Time start = at;
  // The limit is checked only after the overlap test, so a start reached by the last allowed jump
  // is still returned.
  for (int moves = 0;; ++moves) {
    const auto blocking = firstOverlap(areas, start, start + durationMs);
    if (!blocking)
      return start;
    if (moves == freeStartSearchLimit)
      return std::nullopt;
    // The next try starts where the blocking occurrence ends, so the start only moves forward.
    start = blocking->end;
  }
}

} // namespace tallyhour
