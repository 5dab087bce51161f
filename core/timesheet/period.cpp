/*
 * Maps each period kind to its text name and back, and turns a kind plus the current instant into
 * a half-open range between local midnights. Calendar spans come from `months`, which aligns the
 * span to a block of 1, 3 or 12 months within the year.
 */
#include "core/timesheet/period.hpp"

#include "core/base/enum_names.hpp"

#include <limits>

namespace tallyhour {
namespace {

constexpr auto periodNames =
    enumNames<PeriodKind>("today", "week", "month", "quarter", "year", "all", "custom");

// Local midnight of the first day to local midnight of the day after the last.
TimeRange days(LocalDate first, LocalDate last)
{
  return {localMidnight(first), localMidnight(addDays(last, 1))};
}

// The months [first month of the span containing `date`, + `months`).
TimeRange months(LocalDate date, int months)
{
  // First month of the aligned block: August with 3 months gives (7 / 3) * 3 + 1 = 7, July, and
  // next is 10.
  const int first = (date.month - 1) / months * months + 1;
  const LocalDate start{date.year, first, 1};
  const int next = first + months;
  // For block sizes dividing 12, next is at most 13, so one wrap into January of the next year is
  // enough.
  const LocalDate end = next > 12 ? LocalDate{date.year + 1, next - 12, 1} : LocalDate{date.year, next, 1};
  return {localMidnight(start), localMidnight(end)};
}

} // namespace

std::string_view name(PeriodKind kind)
{
  return periodNames(kind);
}

std::optional<PeriodKind> parsePeriodKind(std::string_view text)
{
  return periodNames.parse(text);
}

TimeRange periodRange(PeriodKind kind, Time now, const std::optional<CustomDays>& custom)
{
  const LocalDate today = localDateOf(now);
  switch (kind) {
  case PeriodKind::today:
    return days(today, today);
  case PeriodKind::week: {
    const LocalDate monday = addDays(today, -weekdayOf(today));
    return days(monday, addDays(monday, 6));
  }
  case PeriodKind::month:
    return months(today, 1);
  case PeriodKind::quarter:
    return months(today, 3);
  case PeriodKind::year:
    return months(today, 12);
  case PeriodKind::all:
    // Spans every instant except the largest Time, since the range excludes its end.
    return {std::numeric_limits<Time>::min(), std::numeric_limits<Time>::max()};
  case PeriodKind::custom:
    break;
  }
  // Custom without days, and any kind value outside the switch, mean today.
  if (!custom)
    return days(today, today);
  // A `to` before `from` is ignored: from the 10th to the 8th covers only the 10th.
  const LocalDate last = custom->to && *custom->to >= custom->from ? *custom->to : custom->from;
  return days(custom->from, last);
}

} // namespace tallyhour
