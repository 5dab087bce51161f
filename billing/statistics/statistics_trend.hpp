#pragma once

#include "core/i18n/i18n.hpp"
#include "core/timesheet/period.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tallyhour {

// The time axis of the statistics trend. Its unit follows the length of the range in local calendar
// days: up to 2 hours, up to 35 days, up to 184 weeks from Monday, beyond that months. Days, weeks
// and months are calendar units, so a day with a clock change is one bucket of 23 or 25 hours.
enum class BucketUnit { hour, day, week, month };
std::string_view name(BucketUnit unit);

inline constexpr std::size_t maxTrendBuckets = 1'000;

struct TrendAxis {
  BucketUnit unit = BucketUnit::day;
  // Bucket i covers [starts[i], starts[i + 1]), the last one up to `end`.
  std::vector<Time> starts;
  Time end = 0;

  // The bucket an instant falls in; none outside the axis.
  std::optional<std::size_t> bucketOf(Time instant) const;
};

// The number of local calendar days [start, end) touches.
int rangeDays(TimeRange range);
BucketUnit bucketUnit(TimeRange range);
// Buckets from the range's start cut down to its unit (full hour, midnight, Monday, first of the
// month) until the range's end, at most maxTrendBuckets of them.
TrendAxis trendAxis(TimeRange range);

// "HH:MM" for hours, two-digit day and month for days and weeks, short month and two-digit year for
// months, in the date conventions of the language.
std::string bucketLabel(Language language, BucketUnit unit, Time start);

} // namespace tallyhour
