#pragma once

#include "plugins/calendar/appointment.hpp"

#include <string>
#include <vector>

namespace tallyhour::calendar {

// One appointment as a range shows it: a plain appointment or exception as it is, or an occurrence
// of a series under its occurrence id.
struct Shown {
  const Appointment* source = nullptr;
  std::string id;
  Time start = 0;
  Time end = 0;
  bool occurrence = false;
};

// Occurrences of a series are searched for at most this many steps of its rule.
inline constexpr int maxRecurrenceSteps = 10000;

// The appointments and occurrences overlapping [start, end), sorted by start. A series repeats in its
// own zone (floating ones in local time), skips its excluded starts and the occurrences its
// exceptions replace; a rule that cannot be read shows the master alone. The search begins at the
// range where the rule allows it (no COUNT), so the step bound only stops runaway rules.
std::vector<Shown> expandRange(const std::vector<Appointment>& appointments, Time start, Time end);

} // namespace tallyhour::calendar
