#pragma once

#include "core/store/entry_index.hpp" // TextMap
#include "core/tags/entry_tags.hpp"
#include "core/timesheet/entry_row.hpp"
#include "core/timesheet/period.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

enum class EntryStatus { all, open, invoiced };

std::string_view name(EntryStatus status);

// What the timesheet shows. `customerId` is "all", "none" or an id; `projectId` "all" or an id;
// `activityId` "all", "none" or an id. `custom` holds the days of the custom period.
struct TimesheetFilter {
  PeriodKind period = PeriodKind::month;
  std::optional<CustomDays> custom;
  std::string customerId = "all";
  std::string projectId = "all";
  std::string activityId = "all";
  EntryStatus status = EntryStatus::all;
  std::string search;
  EntryTagFilter tags; // the global tag filter, not sent by the page
};

// The filter the page sends ({period, from, to, customerId, projectId, activityId, status, search},
// every member optional). What is missing or unknown keeps its default; a customer, project or
// activity that is no longer offered falls back to all. A custom period without a valid "from"
// starts on the first of the current month; without a "to" it ends today.
TimesheetFilter readTimesheetFilter(const RecordLookup& lookup, const Json& filter, Time now);
Json toJson(const TimesheetFilter& filter);

// Whether the activity filter offers this activity: those of the chosen project and the global ones,
// or every activity when no project is chosen.
bool offersActivity(const Activity& activity, std::string_view projectId);

// Lower-cased texts for the search, kept across queries: record names, and the notes outside ASCII
// (lower-casing those is the costly part of a search, and the notes of a workspace repeat). Bounded:
// it starts over when it holds too many.
class SearchTexts {
public:
  std::string_view folded(std::string_view text);
  // Drops everything when more than `limit` texts are kept. Views returned before are invalid after.
  void keepAtMost(std::size_t limit);

private:
  TextMap<std::string> folded_;
};

// The entries the filter lets through, newest start first, as positions in the entry list, and their
// summed duration. Looks at every entry once, so it runs on a worker over a snapshot of the state
// (see TimesheetResults); `texts` keeps the lower-cased texts for the next search.
struct TimesheetMatch {
  std::vector<std::size_t> positions;
  Time totalMs = 0;
};

TimesheetMatch matchTimesheet(const RecordLookup& lookup, const I18n& i18n, const TimesheetFilter& filter,
                              Time now, SearchTexts& texts);

// What an entry row allows: `selectable` (neither invoiced nor live) and `can` {edit, delete,
// restart} with the text key of each refusal in `reasons`; an invoiced row is refused with
// `lockedReason`, the text of the view that shows it. The operations check again.
Json rowDecisions(const EntryRow& row, bool timerRunning, std::string_view lockedReason);

} // namespace tallyhour
