#pragma once

#include "core/json/json.hpp"
#include "core/model/model.hpp"
#include "core/tags/entry_tags.hpp"
#include "core/timesheet/entry_row.hpp"

#include <string>

namespace tallyhour {

// The calendar's filters, remembered per workspace: customer (`all`, `none` or an id) and project
// (`all` or an id). They apply to the entries and the live row. The global tag filter, which is not
// remembered here, narrows the entries too; while it is active the live row, untagged, is not shown.
struct CalendarFilter {
  std::string customerId = "all";
  std::string projectId = "all";
  EntryTagFilter tags;

  bool operator==(const CalendarFilter&) const = default;
};

// The filter a stored or sent value means: anything unreadable, and a customer or project that no
// longer exists, counts as `all`.
CalendarFilter readCalendarFilter(const RecordLookup& lookup, const Json& value);
Json toJson(const CalendarFilter& filter);

// Whether an entry (or the live row) of `projectId` passes the filter.
bool passesCalendarFilter(const RecordLookup& lookup, const CalendarFilter& filter,
                          std::string_view projectId);
// Whether an entry passes the filter, its tags included.
bool passesCalendarFilter(const RecordLookup& lookup, const CalendarFilter& filter, const TimeEntry& entry);

} // namespace tallyhour
