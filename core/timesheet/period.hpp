#pragma once

#include "core/calendar/local_date.hpp"
#include "core/model/model.hpp"

#include <optional>
#include <string_view>

namespace tallyhour {

enum class PeriodKind { today, week, month, quarter, year, all, custom };

std::string_view name(PeriodKind kind);
std::optional<PeriodKind> parsePeriodKind(std::string_view text);

// An interval of instants [start, end) in ms. An entry belongs to it when its start lies in it.
struct TimeRange {
  Time start;
  Time end;

  bool contains(Time instant) const { return start <= instant && instant < end; }
  bool operator==(const TimeRange&) const = default;
};

// The days a custom period covers: from the start of `from` to the end of `to`. Without a `to`, or
// with one before `from`, just the `from` day.
struct CustomDays {
  LocalDate from;
  std::optional<LocalDate> to;
};

// The period around `now` in local time: today, the week from Monday, the calendar month, quarter or
// year, everything, or the custom days (which `custom` needs; without them it means today).
TimeRange periodRange(PeriodKind kind, Time now, const std::optional<CustomDays>& custom = std::nullopt);

} // namespace tallyhour
