#include "plugins/calendar/expansion.hpp"

#include "core/calendar/local_date.hpp"
#include "plugins/calendar/ical_time.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace tallyhour::calendar {
namespace {

constexpr Time dayMs = 86'400'000;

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

// UNTIL read in the series' own terms: a date ends with its last second in the start's zone (or
// local time), a UTC time bounds a floating series in local time, a floating one takes the zone.
void alignUntil(icalrecurrencetype& rule, const icaltimetype& start, const icaltimezone* zone)
{
  if (icaltime_is_null_time(rule.until))
    return;
  if (start.is_date) {
    if (!rule.until.is_date) {
      const Time until = instantOf(rule.until, icaltime_is_utc(rule.until) ? rule.until.zone : zone);
      rule.until = seriesTime(until, true, nullptr);
    }
    return;
  }
  if (rule.until.is_date) {
    rule.until.is_date = 0;
    rule.until.hour = 23;
    rule.until.minute = 59;
    rule.until.second = 59;
    rule.until.zone = zone;
    return;
  }
  if (icaltime_is_utc(rule.until) && !zone)
    rule.until = seriesTime(instantOf(rule.until), false, nullptr);
  else if (!icaltime_is_utc(rule.until))
    rule.until.zone = zone;
}

class SeriesExpansion {
public:
  SeriesExpansion(const std::vector<Appointment>& appointments, Time start, Time end)
      : start_(start), end_(end)
  {
    for (const Appointment& appointment : appointments)
      if (appointment.isException())
        replaced_.emplace(appointment.uid, *appointment.recurrenceId);
  }

  void expand(const Appointment& master, std::vector<Shown>& shown) const
  {
    icalerror_clear_errno();
    icalrecurrencetype rule = icalrecurrencetype_from_string(master.rrule.c_str());
    if (rule.freq == ICAL_NO_RECURRENCE) {
      if (master.end > start_ && master.start < end_)
        shown.push_back({&master, master.id, master.start, master.end, false});
      return;
    }
    const Zone zone = zoneOf(master);
    const icaltimetype first = seriesTime(master.start, master.allDay, zone.get());
    alignUntil(rule, first, zone.get());
    const Iterator iterator(icalrecur_iterator_new(rule, first));
    if (!iterator.iterator) {
      if (master.end > start_ && master.start < end_)
        shown.push_back({&master, master.id, master.start, master.end, false});
      return;
    }
    const Time duration = master.end - master.start;
    const int days = allDayLength(master.start, master.end);
    // Occurrences that end before the range need not be walked through.
    const Time from = start_ - duration - dayMs;
    if (rule.count == 0 && from > master.start)
      icalrecur_iterator_set_start(iterator.iterator, seriesTime(from, master.allDay, zone.get()));
    for (int step = 0; step < maxRecurrenceSteps; ++step) {
      const icaltimetype next = icalrecur_iterator_next(iterator.iterator);
      if (icaltime_is_null_time(next))
        break;
      const Time at = instantOf(next, zone.get());
      if (at >= end_)
        break;
      const Time until = master.allDay ? localMidnight(addDays(localDateOf(at), days)) : at + duration;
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
  std::ranges::stable_sort(shown, {}, &Shown::start);
  return shown;
}

} // namespace tallyhour::calendar
