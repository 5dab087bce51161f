/*
 * Converts between millisecond instants and libical times, and finds an appointment's zone. zoneOf
 * prefers the VTIMEZONE text stored with the appointment, parsed through a process-wide cache
 * guarded by a mutex, and falls back to libical's builtin zone. All-day appointments, appointments
 * with no zone and UTC appointments get no zone and use local time. seriesTime and instantOf are
 * the two directions of the conversion. zonedInstant decides which instant a clock time means when
 * the zone's clock repeats or skips it.
 */
#include "plugins/calendar/ical_time.hpp"

#include "core/calendar/local_date.hpp"

#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tallyhour::calendar {
namespace {

// When the cache reaches this many entries it is cleared before the next one is added.
constexpr std::size_t maxCachedZones = 256;

// Deleter for zones this file creates; the argument 1 also frees the zone structure itself.
void freeZone(icaltimezone* zone)
{
  icaltimezone_free(zone, 1);
}

// A system zone belongs to the library for as long as the program runs.
Zone systemZone(icaltimezone* zone)
{
  return zone ? Zone(zone, [](icaltimezone*) {}) : nullptr;
}

Time floorDiv1000(Time ms)
{
  // Rounds down rather than toward zero, so -1500 ms gives -2 s, while 1500 ms gives 1 s.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

bool sameWallClock(const icaltimetype& a, const icaltimetype& b)
{
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// Seconds since the epoch of a wall-clock time read as if it were UTC.
time_t wallSeconds(const icaltimetype& time)
{
  std::tm parts{};
  parts.tm_year = time.year - 1900;
  parts.tm_mon = time.month - 1;
  parts.tm_mday = time.day;
  parts.tm_hour = time.hour;
  parts.tm_min = time.minute;
  parts.tm_sec = time.second;
  // timegm reads the fields as UTC, so no local zone or daylight rule is applied.
  return timegm(&parts);
}

// A local time in a zone as an instant. A time the zone's clock passes twice is its first pass; one
// the clock skips is read with the offset in force before the change (RFC 5545, DATE-TIME).
Time zonedInstant(const icaltimetype& time, const icaltimezone* zone)
{
  const time_t converted = icaltime_as_timet_with_zone(time, zone);
  // The zone's offset six hours before the library's answer is taken as the offset in force before
  // any nearby change. Reading the time with that offset gives the first candidate. For example,
  // if the clock jumps from +01:00 to +02:00, the skipped time 02:30 gives 01:30 UTC.
  constexpr time_t beforeChange = 6 * 3600;
  const time_t earlier = converted - beforeChange;
  const time_t offsetBefore = wallSeconds(icaltime_from_timet_with_zone(earlier, 0, zone)) - earlier;
  const time_t first = wallSeconds(time) - offsetBefore;
  // The earlier candidate wins only if it reads back to the same wall clock, which is the first
  // pass of a repeated hour.
  if (first < converted && sameWallClock(icaltime_from_timet_with_zone(first, 0, zone), time))
    return static_cast<Time>(first) * 1000;
  // Otherwise the library's result is used when it reads back to the same wall clock.
  if (sameWallClock(icaltime_from_timet_with_zone(converted, 0, zone), time))
    return static_cast<Time>(converted) * 1000;
  // Neither candidate reads back, so the time is skipped by the clock and the offset from before
  // the change applies.
  return static_cast<Time>(first) * 1000;
}

} // namespace

// Cache key is the tzid together with the text, looked up and filled under one lock. A text that
// yields no zone is cached as null, so it is not parsed again.
Zone zoneFromText(std::string_view tzid, std::string_view text)
{
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, Zone, std::less<>> cache;
  std::pair<std::string, std::string> key{tzid, text};
  const std::scoped_lock lock(mutex);
  if (const auto found = cache.find(key); found != cache.end())
    return found->second;
  Zone zone;
  icalcomponent* parsed = icalparser_parse_string(std::string(text).c_str());
  // The text may be a VTIMEZONE itself or a component that contains one.
  icalcomponent* vtimezone =
      parsed && icalcomponent_isa(parsed) == ICAL_VTIMEZONE_COMPONENT
          ? parsed
          : (parsed ? icalcomponent_get_first_component(parsed, ICAL_VTIMEZONE_COMPONENT) : nullptr);
  // The VTIMEZONE is detached from its parent, so freeing the parent does not free it along with
  // it.
  if (vtimezone && vtimezone != parsed)
    icalcomponent_remove_component(parsed, vtimezone);
  if (vtimezone) {
    icaltimezone* made = icaltimezone_new();
    // On success the zone handle owns the component. On failure the new zone is freed, and so is a
    // detached component.
    if (icaltimezone_set_component(made, vtimezone) != 0)
      zone = Zone(made, freeZone);
    else {
      icaltimezone_free(made, 1);
      if (vtimezone != parsed)
        icalcomponent_free(vtimezone);
    }
  }
  if (parsed && parsed != vtimezone)
    icalcomponent_free(parsed);
  if (cache.size() >= maxCachedZones)
    cache.clear(); // those in use stay alive through their handles
  cache.emplace(std::move(key), zone);
  return zone;
}

Zone zoneOf(const Appointment& appointment)
{
  // All-day appointments, appointments without a tzid and UTC appointments get no zone, and
  // callers then fall back to local time.
  if (appointment.allDay || appointment.tzid.empty() || appointment.tzid == "UTC")
    return nullptr;
  if (!appointment.timezone.empty())
    if (Zone zone = zoneFromText(appointment.tzid, appointment.timezone))
      return zone;
  // libical's builtin zone stays owned by the library; an unknown tzid gives a null zone.
  return systemZone(icaltimezone_get_builtin_timezone(appointment.tzid.c_str()));
}

icaltimetype seriesTime(Time instant, bool allDay, const icaltimezone* zone)
{
  icaltimetype time = icaltime_null_time();
  // A timed instant in a zone becomes that zone's wall-clock time. The zone is set back on the
  // result so callers can convert it back.
  if (zone && !allDay) {
    time = icaltime_from_timet_with_zone(floorDiv1000(instant), 0, zone);
    time.zone = zone; // the library leaves its conversion marked as UTC
    return time;
  }
  // Without a zone, or for all-day appointments, the local date and clock are used; all-day keeps
  // only the date.
  const auto [date, clock] = localDateAndClockOf(instant);
  time.year = date.year;
  time.month = date.month;
  time.day = date.day;
  if (allDay) {
    time.is_date = 1;
    return time;
  }
  time.hour = clock.hour;
  time.minute = clock.minute;
  time.second = clock.second;
  return time;
}

Time instantOf(const icaltimetype& time, const icaltimezone* zone)
{
  // A date becomes local midnight of that day, whatever zone is given.
  if (time.is_date)
    return localMidnight(LocalDate{time.year, time.month, time.day});
  if (zone)
    return zonedInstant(time, zone);
  return localInstant(LocalDate{time.year, time.month, time.day}, time.hour, time.minute, time.second);
}

Time instantOf(const icaltimetype& time)
{
  // Uses the zone carried by the time itself; a UTC-marked time is read through that zone.
  return instantOf(time, time.zone);
}

} // namespace tallyhour::calendar
