#pragma once

#include "core/calendar/calendar_drag.hpp"
#include "core/calendar/calendar_filter.hpp"
#include "core/calendar/local_date.hpp"
#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

enum class CalendarSpan { week, day };

// What the calendar's week or day view is asked for: the day to show (its week for the week view),
// the filter, the brush project, and the entries to open on (which choose the week and set the filter
// aside for that opening).
struct CalendarRequest {
  CalendarSpan span = CalendarSpan::week;
  LocalDate date{1970, 1, 1};
  Json filter = Json::object();
  std::string brushProjectId;
  std::vector<std::string> targets;
};

// The week or day view: the shown days with their totals and the week total, "CW {week}", the
// segments of entries, the live row and blocked occurrences laid out in lanes, each entry segment
// with what it allows (`can`, `reasons`), the workday, the filter as it applies with its choices, the
// brush and the project a drawn entry gets, and for an opening on targets the entries to highlight
// and the minute to scroll to. Entries come from the entry index by time range.
Json calendarWeekView(const WorkspaceStore& store, const I18n& i18n, Time now,
                      const CalendarRequest& request);

// The year view: twelve months of six Monday-first weeks with their ISO week numbers, and for each day
// with tracked time (counted on the day an entry starts) its time, load, colour strength, overfull mark
// and the projects for its tooltip; the legend and the empty text.
Json calendarYearView(const WorkspaceStore& store, const I18n& i18n, Time now, int year, const Json& filter);

// One pointer move of a drag, decided (see decideDrag), with the refusal as its text.
Json calendarDragView(const WorkspaceStore& store, const I18n& i18n, const DragRequest& request);

} // namespace tallyhour
