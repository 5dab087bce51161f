#pragma once

// What the calendar's commands share: how they read the shown day and view, and where the calendar's
// remembered preferences of the open workspace live.

#include "core/calendar/local_date.hpp"
#include "core/views/calendar_view.hpp"

#include <string_view>

namespace tallyhour::shell {

// The only workspace has no key suffix; others would carry "@" and their id.
inline constexpr std::string_view calendarWorkspaceSuffix;

[[nodiscard]] inline Result<LocalDate> dateArgument(std::string_view text)
{
  const auto date = parseLocalDate(text);
  if (!date)
    return fail("invalidDate", "expected a date YYYY-MM-DD");
  return *date;
}

inline CalendarSpan spanArgument(std::string_view view)
{
  return view == "day" ? CalendarSpan::day : CalendarSpan::week;
}

// The week or day view the page shows: its day (the week's for the week view) and filter.
[[nodiscard]] inline Result<CalendarRequest> calendarRequest(std::string_view view, std::string_view date,
                                                             const Json& filter)
{
  const auto day = dateArgument(date);
  if (!day)
    return std::unexpected(day.error());
  CalendarRequest request;
  request.span = spanArgument(view);
  request.date = *day;
  request.filter = filter;
  return request;
}

} // namespace tallyhour::shell
