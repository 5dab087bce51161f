#pragma once

#include "plugins/calendar/appointment.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::calendar {

// The appointment that replaces one occurrence of a series: the master's identity and texts at the
// occurrence's time, without rule or exclusions. The caller puts the edited fields on top.
Appointment exceptionFor(const Appointment& master, Time occurrenceStart, std::string id, Time now);

// Leaves one occurrence out of a series: its start joins the master's exclusions once.
void excludeOccurrence(Appointment& master, Time occurrenceStart);

// A series moved by dragging or editing one of its occurrences.
struct SeriesShift {
  Time occurrenceStart = 0;
  Time newStart = 0;
  Time newEnd = 0;
  bool ruleEdited = false;
};

// Moves the master, its exclusions and the recurrence ids of its exceptions as the occurrence
// moved: all-day series by whole local days, timed ones by the same offset. Unless the rule was
// edited, its weekdays follow the move.
void shiftSeries(Appointment& master, std::vector<Appointment>& exceptions, const SeriesShift& shift);

// The rule with every weekday of its BYDAY part moved by `days` (MO → TU for 1), numeric prefixes
// kept.
std::string shiftRuleWeekdays(std::string_view rule, int days);

// A copy starting where the source ends, as long as the source, with a new identity and no
// recurrence.
Appointment duplicateOf(const Appointment& source, std::string id, Time now);

} // namespace tallyhour::calendar
