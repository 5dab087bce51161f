#pragma once

#include "core/calendar/calendar_drag.hpp"
#include "core/calendar/calendar_filter.hpp"
#include "core/calendar/day_layout.hpp"
#include "core/calendar/local_date.hpp"
#include "core/calendar/occurrences.hpp"
#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"

#include <optional>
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
  EntryTagFilter tags; // the global tag filter, and the hues of the entries' first tags
};

// What the week or day view draws, before it is written out: the entries that pass the filter in start
// order (nullptr for the live row, at its place) with their intervals, their day segments in lanes, and
// the blocked occurrences with theirs. The entries come from the entry index by time range.
struct CalendarLayout {
  std::vector<const TimeEntry*> entries;
  std::vector<CalendarInterval> intervals;
  std::vector<DaySegment> segments;
  std::vector<Occurrence> occurrences;
  std::vector<DaySegment> blockedSegments;
};
CalendarLayout layoutCalendar(const WorkspaceStore& store, const RecordLookup& lookup,
                              const CalendarFilter& filter, const CalendarDays& days, Time now);

// The days the week view (Monday to Sunday of `date`'s week) or the day view shows.
CalendarDays calendarDaysOf(CalendarSpan span, LocalDate date);

// The hue an entry of a project with this colour is drawn in; green for a project without colour.
int calendarHue(const std::optional<std::string>& color);

// Where a day segment is drawn: `day`, `start`, `end`, the grid minutes of its edges on its day
// (`startMinute`, `endMinute`: 1440 for the midnight that ends it), whether it continues before or
// after, its `lane` and `lanes`.
void addSegmentPlacement(Json& json, const CalendarDays& days, const DaySegment& segment);

// The week or day view: the shown days with their totals and the week total, "CW {week}", the
// segments of entries, the live row and blocked occurrences laid out in lanes, each entry segment
// with what it allows (`can`, `reasons`), the workday, the filter as it applies, the brush and the
// project a drawn entry gets, and for an opening on targets the entries to highlight
// and the minute to scroll to (such an opening is always the week view, whatever span was asked).
// Entries come from the entry index by time range.
Json calendarWeekView(const WorkspaceStore& store, const I18n& i18n, Time now,
                      const CalendarRequest& request);

// The year view: twelve months of six Monday-first weeks with their ISO week numbers, and for each day
// with tracked time (counted on the day an entry starts) its time, colour strength, overfull mark and
// utilization; the legend, the empty text and the filter as it applies.
Json calendarYearView(const WorkspaceStore& store, const I18n& i18n, Time now, int year, const Json& filter,
                      const EntryTagFilter& tags = {});

// A day's tooltip in the year view: its projects with their time and its utilization, asked for when
// the day is pointed at or focused (a year of them would cost what the year holds).
Json calendarDayDetails(const WorkspaceStore& store, const I18n& i18n, LocalDate date, const Json& filter,
                        const EntryTagFilter& tags = {});

// The choices of the filters (customers: all, none and each; projects: all and each) and of the brush
// (the projects that take entries, grouped by customer): asked for once, not with every week.
Json calendarChoices(const WorkspaceStore& store, const I18n& i18n);

// One pointer move of a drag, decided (see decideDrag), with the refusal as its text.
Json calendarDragView(const WorkspaceStore& store, const I18n& i18n, const DragRequest& request);

} // namespace tallyhour
