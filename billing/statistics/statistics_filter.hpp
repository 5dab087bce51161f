#pragma once

#include "core/timesheet/period.hpp"
#include "core/timesheet/timesheet_query.hpp"

#include <optional>
#include <set>
#include <string>

namespace tallyhour {

enum class TrendMode { time, revenue };
std::string_view name(TrendMode mode);

// What the statistics window evaluates. The period, the project, customer and activity choices and
// the status are the timesheet's (`search` stays empty); the tag filter is the global one.
struct StatisticsFilter {
  TimesheetFilter entries;
  // A custom period whose "from" is no date evaluates everything.
  bool unlimited = false;
  TrendMode mode = TrendMode::time;
  // The rankings the user opened in full, by id.
  std::set<std::string, std::less<>> expanded;
};

// The filter the page sends ({period, from, to, projectId, customerId, activityId, status, trendMode,
// expanded}, every member optional): what is missing or unknown keeps its default, and a project,
// customer or activity no longer offered falls back to all.
StatisticsFilter readStatisticsFilter(const RecordLookup& lookup, const Json& filter, Time now);

// The instants the filter's period covers, [start, end); none for no limit.
std::optional<TimeRange> statisticsRange(const StatisticsFilter& filter, Time now);

// The filter bar: the filter as it applies (with the custom days shown for any period), the choices
// and their labels, and the filter "Reset" returns to.
Json statisticsFilterView(const RecordLookup& lookup, const I18n& i18n, const StatisticsFilter& filter,
                          Time now);

} // namespace tallyhour
