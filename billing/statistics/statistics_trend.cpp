/*
 * Builds the time axis of the statistics trend from a time range. bucketUnit picks hour, day, week
 * or month from how many local calendar days the range touches. trendAxis cuts the range's start
 * down to that unit and steps with nextStart until the range's end or maxTrendBuckets starts.
 * TrendAxis::bucketOf maps an instant back to its bucket by binary search over the sorted starts,
 * and bucketLabel formats a bucket's start for the unit.
 */
#include "billing/statistics/statistics_trend.hpp"

#include "core/base/durations.hpp"
#include "core/base/enum_names.hpp"
#include "core/calendar/local_date.hpp"
#include "core/i18n/format.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

constexpr auto bucketUnitNames = enumNames<BucketUnit>("hour", "day", "week", "month");

LocalDate firstOfNextMonth(LocalDate date)
{
  // December rolls over to January 1 of the next year; any other month moves to day 1 of the month
  // after.
  return date.month == 12 ? LocalDate{date.year + 1, 1, 1} : LocalDate{date.year, date.month + 1, 1};
}

// The first bucket's start, and the start of the bucket after one that starts at `start`.
Time cutDown(BucketUnit unit, Time instant)
{
  const auto [date, clock] = localDateAndClockOf(instant);
  switch (unit) {
  case BucketUnit::hour:
    // Subtracts the minutes, seconds and milliseconds past the hour: 14:37:12.500 loses (37 × 60 +
    // 12) × 1000 + 500 = 2,232,500 ms and lands on 14:00:00.000.
    return instant - (((clock.minute * 60) + clock.second) * 1'000 + clock.millisecond);
  case BucketUnit::day:
    return localMidnight(date);
  case BucketUnit::week:
    return localMidnight(addDays(date, -weekdayOf(date)));
  case BucketUnit::month:
    return localMidnight({date.year, date.month, 1});
  }
  return instant;
}

Time nextStart(BucketUnit unit, Time start)
{
  const LocalDate date = localDateOf(start);
  switch (unit) {
  case BucketUnit::hour:
    return start + msPerHour;
  case BucketUnit::day:
    return localMidnight(addDays(date, 1));
  case BucketUnit::week:
    return localMidnight(addDays(date, 7));
  case BucketUnit::month:
    return localMidnight(firstOfNextMonth(date));
  }
  return start + msPerHour;
}

} // namespace

std::string_view name(BucketUnit unit)
{
  return bucketUnitNames(unit);
}

std::optional<std::size_t> TrendAxis::bucketOf(Time instant) const
{
  if (starts.empty() || instant < starts.front() || instant >= end)
    return std::nullopt;
  // upper_bound finds the first start after the instant, so the bucket is the one before it:
  // starts {0, 10, 20} and instant 15 give index 2, minus one is bucket 1.
  const auto after = std::ranges::upper_bound(starts, instant);
  return static_cast<std::size_t>(after - starts.begin()) - 1;
}

int rangeDays(TimeRange range)
{
  if (range.end <= range.start)
    return 0;
  // Taking end - 1 keeps an exclusive end at local midnight from touching the next day.
  return daysBetween(localDateOf(range.start), localDateOf(range.end - 1)) + 1;
}

BucketUnit bucketUnit(TimeRange range)
{
  const int days = rangeDays(range);
  if (days <= 2)
    return BucketUnit::hour;
  if (days <= 35)
    return BucketUnit::day;
  return days <= 184 ? BucketUnit::week : BucketUnit::month;
}

TrendAxis trendAxis(TimeRange range)
{
  TrendAxis axis;
  axis.unit = bucketUnit(range);
  // An empty or reversed range yields no starts and end 0, so bucketOf returns nothing for any
  // instant.
  if (range.end <= range.start)
    return axis;
  for (Time start = cutDown(axis.unit, range.start);
       start < range.end && axis.starts.size() < maxTrendBuckets; start = nextStart(axis.unit, start))
    axis.starts.push_back(start);
  // When the cap stopped the loop, the axis ends where the last bucket would end rather than at
  // range.end, so bucketOf rejects the instants past it.
  axis.end = axis.starts.size() < maxTrendBuckets ? range.end : nextStart(axis.unit, axis.starts.back());
  return axis;
}

std::string bucketLabel(Language language, BucketUnit unit, Time start)
{
  switch (unit) {
  case BucketUnit::hour:
    return formatClock24(language, start);
  case BucketUnit::day:
  case BucketUnit::week:
    return formatDayMonthNumeric(language, start);
  case BucketUnit::month:
    return formatMonthShortYear(language, start);
  }
  return {};
}

} // namespace tallyhour
