/*
 * Splits calendar intervals into per-day segments and places overlapping segments side by side in
 * lanes. CalendarDays holds one local midnight per day boundary, and dayOf finds the day of an
 * instant by binary search over them. layoutDaySegments cuts each item at those midnights, sorts
 * the segments by day, start, end and item, and assigns lanes one day at a time. dayTotals sums
 * segment lengths per day, and the week helpers derive the Monday and ISO week of a date.
 */
#include "core/calendar/day_layout.hpp"

#include "core/base/durations.hpp"

#include <algorithm>

namespace tallyhour {

CalendarDays::CalendarDays(LocalDate first, int count) : first_(first)
{
  // Converting a local time is costly (the C library checks the zone file each time), and a year
  // view needs a midnight per day: a week whose days are all 24 hours long is filled in from its ends,
  // only a week with a summer-time change is converted day by day.
  constexpr int chunkDays = 7;
  // count + 1 boundaries: day d runs from midnights_[d] to midnights_[d + 1].
  midnights_.resize(static_cast<std::size_t>(count) + 1);
  midnights_[0] = localMidnight(first);
  for (int day = 0; day < count;) {
    const int chunk = std::min(count - day, chunkDays);
    const auto at = static_cast<std::size_t>(day);
    const Time end = localMidnight(addDays(first, day + chunk));
    // A 7-day chunk without a summer-time change spans exactly 7 × 86,400,000 ms.
    const bool plain = end - midnights_[at] == chunk * msPerDay;
    for (int step = 1; step < chunk; ++step)
      midnights_[at + static_cast<std::size_t>(step)] =
          plain ? midnights_[at] + step * msPerDay : localMidnight(addDays(first, day + step));
    // The chunk's end always comes from a real conversion, so the next chunk builds on a converted
    // midnight.
    midnights_[at + static_cast<std::size_t>(chunk)] = end;
    day += chunk;
  }
}

int CalendarDays::dayOf(Time instant) const
{
  // An instant equal to a midnight belongs to the day starting there; before the first midnight
  // the result is -1, and at or after the last it is count.
  const auto after = std::upper_bound(midnights_.begin(), midnights_.end(), instant);
  return static_cast<int>(after - midnights_.begin()) - 1;
}

namespace {

// Lays out the segments of one day, already sorted by start and end.
void assignLanes(std::span<DaySegment> segments)
{
  std::vector<Time> laneEnds;
  std::size_t clusterBegin = 0;
  Time clusterEnd = 0;
  // A cluster is a run of segments chained by overlap; every segment in it gets the cluster's lane
  // count, so they share the column's width evenly.
  const auto closeCluster = [&](std::size_t clusterEndAt) {
    const int lanes = static_cast<int>(laneEnds.size());
    for (std::size_t at = clusterBegin; at < clusterEndAt; ++at)
      segments[at].lanes = lanes;
    laneEnds.clear();
    clusterBegin = clusterEndAt;
  };
  for (std::size_t at = 0; at < segments.size(); ++at) {
    DaySegment& segment = segments[at];
    // A segment starting at or after every end so far opens a new cluster with fresh lanes.
    if (at > clusterBegin && segment.start >= clusterEnd)
      closeCluster(at);
    // The lowest lane whose last segment ended by this start is reused.
    const auto free =
        std::find_if(laneEnds.begin(), laneEnds.end(), [&](Time end) { return end <= segment.start; });
    if (free == laneEnds.end()) {
      segment.lane = static_cast<int>(laneEnds.size());
      laneEnds.push_back(segment.end);
    } else {
      segment.lane = static_cast<int>(free - laneEnds.begin());
      *free = segment.end;
    }
    clusterEnd = at == clusterBegin ? segment.end : std::max(clusterEnd, segment.end);
  }
  closeCluster(segments.size());
}

} // namespace

std::vector<DaySegment> layoutDaySegments(const CalendarDays& days, std::span<const CalendarInterval> items)
{
  std::vector<DaySegment> segments;
  segments.reserve(items.size() + items.size() / 8);
  for (std::size_t item = 0; item < items.size(); ++item) {
    const CalendarInterval& interval = items[item];
    // Empty or inverted intervals and those entirely outside the shown days give no segments.
    if (interval.end <= interval.start || interval.end <= days.from() || interval.start >= days.to())
      continue;
    const int first = std::max(0, days.dayOf(interval.start));
    // Uses end - 1 so an item ending exactly at midnight makes no segment on the next day.
    const int last = std::min(days.count() - 1, days.dayOf(interval.end - 1));
    for (int day = first; day <= last; ++day) {
      DaySegment segment;
      segment.item = item;
      segment.day = day;
      segment.start = std::max(interval.start, days.dayStart(day));
      segment.end = std::min(interval.end, days.dayEnd(day));
      segment.continuesBefore = interval.start < days.dayStart(day);
      segment.continuesAfter = interval.end > days.dayEnd(day);
      segments.push_back(segment);
    }
  }
  // Sorting by start and end is what assignLanes expects; the item index breaks ties so the order
  // does not vary.
  std::sort(segments.begin(), segments.end(), [](const DaySegment& a, const DaySegment& b) {
    if (a.day != b.day)
      return a.day < b.day;
    if (a.start != b.start)
      return a.start < b.start;
    if (a.end != b.end)
      return a.end < b.end;
    return a.item < b.item;
  });
  auto begin = segments.begin();
  while (begin != segments.end()) {
    // After the sort each day's segments are contiguous, so each run is laid out on its own.
    const auto end =
        std::find_if(begin, segments.end(), [&](const DaySegment& s) { return s.day != begin->day; });
    assignLanes(std::span<DaySegment>(begin, end));
    begin = end;
  }
  return segments;
}

std::vector<Time> dayTotals(const CalendarDays& days, std::span<const DaySegment> segments)
{
  std::vector<Time> totals(static_cast<std::size_t>(days.count()), 0);
  for (const DaySegment& segment : segments)
    totals[static_cast<std::size_t>(segment.day)] += segment.end - segment.start;
  return totals;
}

LocalDate mondayOf(LocalDate date)
{
  return addDays(date, -weekdayOf(date));
}

IsoWeek isoWeekOf(LocalDate date)
{
  // The ISO week belongs to the year of its Thursday: a Thursday on 1 January gives week 1, one on
  // 8 January gives 7 / 7 + 1 = 2.
  const LocalDate thursday = addDays(date, 3 - weekdayOf(date));
  const int dayOfYear = daysBetween(LocalDate{thursday.year, 1, 1}, thursday);
  return {thursday.year, dayOfYear / 7 + 1};
}

} // namespace tallyhour
