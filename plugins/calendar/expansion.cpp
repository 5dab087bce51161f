/*
 * Turns stored appointments into what a time range shows, expanding series masters with libical's
 * recurrence iterator. SeriesExpansion first collects the uid and recurrence id of every
 * exception. expand then walks a master's rule on wall-clock times in the series' zone, converts
 * each step back to an instant, and drops excluded starts and starts that an exception replaces.
 * expandRange runs this over every master, adds overlapping plain appointments and exceptions as
 * they are, and stable-sorts the result by start.
 */
#include "plugins/calendar/expansion.hpp"

#include "core/calendar/local_date.hpp"
#include "plugins/calendar/ical_time.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace tallyhour::calendar {
namespace {

constexpr Time dayMs = 86'400'000;

// Holds a libical iterator and frees it on destruction. Copying is deleted, so only the one holder
// frees it.
struct Iterator {
  icalrecur_iterator* iterator = nullptr;
  Iterator(const Iterator&) = delete;
  Iterator& operator=(const Iterator&) = delete;
  explicit Iterator(icalrecur_iterator* made) : iterator(made) {}
  ~Iterator()
  {
    if (iterator)
      icalrecur_iterator_free(iterator);
  }
};

// The wall-clock time of an instant in the series' zone (local time without one). The library walks
// a rule on wall-clock times: walked in a zone, a time the clock skips would move every later
// occurrence too.
icaltimetype wallTime(Time instant, bool allDay, const icaltimezone* zone)
{
  icaltimetype time = seriesTime(instant, allDay, zone);
  time.zone = nullptr;
  return time;
}

// UNTIL as a wall-clock time of the series: a date ends with its last second, a UTC time is read in
// the series' zone.
void alignUntil(icalrecurrencetype& rule, bool allDay, const icaltimezone* zone)
{
  icaltimetype& until = rule.until;
  // A null UNTIL means the rule has no end date, so nothing is changed.
  if (icaltime_is_null_time(until))
    return;
  // For an all-day series, a timed UNTIL becomes its local date. It is read as UTC when marked so,
  // otherwise in the given zone.
  if (allDay) {
    if (!until.is_date)
      until = wallTime(instantOf(until, icaltime_is_utc(until) ? until.zone : zone), true, nullptr);
    return;
  }
  // On a timed series, a date UNTIL becomes 23:59:59 of that day, so occurrences on the last day
  // still count.
  if (until.is_date) {
    until.is_date = 0;
    until.hour = 23;
    until.minute = 59;
    until.second = 59;
  } else if (icaltime_is_utc(until)) {
    until = wallTime(instantOf(until), false, zone);
  }
  // The zone is cleared so the library compares UNTIL as a floating wall time, like the first
  // start from wallTime.
  until.zone = nullptr;
}

class SeriesExpansion {
public:
  SeriesExpansion(const std::vector<Appointment>& appointments, Time start, Time end)
      : start_(start), end_(end)
  {
    // Keys each exception by its series uid and the start it replaces, so expand can skip that
    // occurrence.
    for (const Appointment& appointment : appointments)
      if (appointment.isException())
        replaced_.emplace(appointment.uid, *appointment.recurrenceId);
  }

  void expand(const Appointment& master, std::vector<Shown>& shown) const
  {
    // The error state is cleared before parsing. A rule that cannot be read gives
    // ICAL_NO_RECURRENCE, and only the master is shown, if it overlaps.
    icalerror_clear_errno();
    icalrecurrencetype rule = icalrecurrencetype_from_string(master.rrule.c_str());
    if (rule.freq == ICAL_NO_RECURRENCE) {
      if (master.end > start_ && master.start < end_)
        shown.push_back({&master, master.id, master.start, master.end, false});
      return;
    }
    const Zone zone = zoneOf(master);
    const icaltimetype first = wallTime(master.start, master.allDay, zone.get());
    alignUntil(rule, master.allDay, zone.get());
    const Iterator iterator(icalrecur_iterator_new(rule, first));
    // If the iterator cannot be made, the series is shown as the master alone, the same as for an
    // unreadable rule.
    if (!iterator.iterator) {
      if (master.end > start_ && master.start < end_)
        shown.push_back({&master, master.id, master.start, master.end, false});
      return;
    }
    const Time duration = master.end - master.start;
    const int days = allDayLength(master.start, master.end);
    // Occurrences that end before the range need not be walked through.
    const Time from = start_ - duration - dayMs;
    // The iterator skips ahead only for rules without COUNT, since COUNT must be counted from the
    // first occurrence. It also skips only when that point lies after the master's start.
    if (rule.count == 0 && from > master.start)
      icalrecur_iterator_set_start(iterator.iterator, wallTime(from, master.allDay, zone.get()));
    for (int step = 0; step < maxRecurrenceSteps; ++step) {
      const icaltimetype next = icalrecur_iterator_next(iterator.iterator);
      if (icaltime_is_null_time(next))
        break;
      const Time at = instantOf(next, zone.get());
      // Occurrences come in rising order, so the first one at or after the range end stops the
      // walk.
      if (at >= end_)
        break;
      // An all-day occurrence ends at midnight after its number of days; a timed one ends at its
      // start plus the master's duration.
      const Time until = master.allDay ? localMidnight(addDays(localDateOf(at), days)) : at + duration;
      // Occurrences that end by the range start, are in the excluded dates, or are replaced by an
      // exception are skipped. The walk still counts these steps toward the bound.
      if (until <= start_ || std::ranges::find(master.exdates, at) != master.exdates.end() ||
          replaced_.contains({master.uid, at}))
        continue;
      shown.push_back({&master, occurrenceId(master.id, at), at, until, true});
    }
  }

private:
  Time start_;
  Time end_;
  std::set<std::pair<std::string, Time>, std::less<>> replaced_;
};

} // namespace

std::vector<Shown> expandRange(const std::vector<Appointment>& appointments, Time start, Time end)
{
  std::vector<Shown> shown;
  const SeriesExpansion series(appointments, start, end);
  for (const Appointment& appointment : appointments) {
    if (appointment.isMaster())
      series.expand(appointment, shown);
    else if (appointment.end > start && appointment.start < end)
      shown.push_back({&appointment, appointment.id, appointment.start, appointment.end, false});
  }
  // A stable sort keeps the gathered order among items with equal starts.
  std::ranges::stable_sort(shown, {}, &Shown::start);
  return shown;
}

} // namespace tallyhour::calendar
