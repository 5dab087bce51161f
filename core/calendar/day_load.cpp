/*
 * Measures a day's tracked time against the workday, floored at minimumWorkdayMinutes, and derives
 * its colour strength, utilization and overfull flag.
 */
#include "core/calendar/day_load.hpp"

#include "core/base/durations.hpp"

#include <algorithm>
#include <cmath>

namespace tallyhour {

DayLoad dayLoad(Time trackedMs, int workdayStartMinutes, int workdayEndMinutes)
{
  const int workdayMinutes = std::max(minimumWorkdayMinutes, workdayEndMinutes - workdayStartMinutes);
  DayLoad result;
  result.load = static_cast<double>(trackedMs) / msPerMinute / workdayMinutes;
  // Example: 6 h against 09:00–17:00 (480 min) gives load 0.75, strength 18 + 0.75 × 82 = 79.5,
  // rounded to 80.
  result.strengthPercent = static_cast<int>(std::lround(18 + std::min(1.0, result.load) * 82));
  result.utilizationPercent = static_cast<int>(std::lround(result.load * 100));
  result.overfull = result.load > 1;
  return result;
}

} // namespace tallyhour
