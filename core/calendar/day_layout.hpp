#pragma once

#include "core/calendar/local_date.hpp"
#include "core/model/model.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace tallyhour {

// The consecutive local days a calendar view shows (one for the day view, seven for a week), with
// their midnights worked out once: a day on a summer-time change is 23 or 25 hours long.
class CalendarDays {
public:
  CalendarDays(LocalDate first, int count);

  LocalDate first() const { return first_; }
  int count() const { return static_cast<int>(midnights_.size()) - 1; }
  LocalDate date(int day) const { return addDays(first_, day); }
  Time dayStart(int day) const { return midnights_[static_cast<std::size_t>(day)]; }
  Time dayEnd(int day) const { return midnights_[static_cast<std::size_t>(day) + 1]; }
  Time from() const { return midnights_.front(); }
  Time to() const { return midnights_.back(); }
  // The shown day holding `instant`: -1 before the first, count() from the end of the last on.
  int dayOf(Time instant) const;

private:
  LocalDate first_;
  std::vector<Time> midnights_; // count + 1
};

// A time interval the calendar draws: an entry, the live row or a blocked occurrence.
struct CalendarInterval {
  Time start = 0;
  Time end = 0;
};

// The part of an interval that falls on one shown day, and where it is drawn beside the others of the
// same cluster: `lanes` columns of equal width, this one in column `lane`.
struct DaySegment {
  std::size_t item = 0; // position of the interval that was cut
  int day = 0;
  Time start = 0;
  Time end = 0;
  bool continuesBefore = false; // the interval began on an earlier day
  bool continuesAfter = false;  // and runs on into a later one
  int lane = 0;
  int lanes = 1;

  bool operator==(const DaySegment&) const = default;
};

// Cuts every interval at the midnights of the shown days into one segment per day it touches, sorts
// each day's segments by start, then end, and lays them out: transitively overlapping segments form a
// cluster, each takes the first lane whose last segment ended at or before its start (else a new one),
// and all of a cluster share its lane count. Segments come in day order. An interval of no length
// gets no segment.
std::vector<DaySegment> layoutDaySegments(const CalendarDays& days, std::span<const CalendarInterval> items);

// The time of the segments on each shown day.
std::vector<Time> dayTotals(const CalendarDays& days, std::span<const DaySegment> segments);

// The ISO 8601 week of a day: weeks start on Monday, and week 1 holds the year's first Thursday.
struct IsoWeek {
  int year = 0;
  int week = 0;

  bool operator==(const IsoWeek&) const = default;
};
IsoWeek isoWeekOf(LocalDate date);

// The Monday of the week holding `date`.
LocalDate mondayOf(LocalDate date);

} // namespace tallyhour
