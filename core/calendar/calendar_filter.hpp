#pragma once

#include "core/json/json.hpp"
#include "core/model/model.hpp"
#include "core/timesheet/entry_row.hpp"

#include <string>

namespace tallyhour {

// The calendar's filters, remembered per workspace: customer (`all`, `none` or an id) and project
// (`all` or an id). They apply to the entries and the live row.
struct CalendarFilter {
  std::string customerId = "all";
  std::string projectId = "all";

  bool operator==(const CalendarFilter&) const = default;
};

// The filter a stored or sent value means: anything unreadable, and a customer or project that no
// longer exists, counts as `all`.
CalendarFilter readCalendarFilter(const RecordLookup& lookup, const Json& value);
Json toJson(const CalendarFilter& filter);

// Whether an entry (or the live row) of `projectId` passes the filter.
bool passesCalendarFilter(const RecordLookup& lookup, const CalendarFilter& filter,
                          std::string_view projectId);

} // namespace tallyhour
