/*
 * Converts between iCalendar text and appointments, both ways, using libical. Reading parses the
 * text and walks each VCALENDAR. It gathers that calendar's VTIMEZONE texts by TZID, then turns
 * each VEVENT into a JSON record that normaliseAppointment checks. Writing first picks one value
 * form per appointment (date, zoned, floating or UTC). It lays new times, texts and rules over the
 * VEVENT the appointment was received as, so properties this code does not touch stay. It then
 * adds one VTIMEZONE per TZID used before the events. Every libical component this code creates is
 * held by a Component until the calendar that takes it over is freed.
 */
#include "plugins/calendar/ics.hpp"

#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"
#include "plugins/calendar/ical_time.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace tallyhour::calendar {
namespace {

// The default length of a timed event whose end is missing or not after its start; times here are
// milliseconds, so 30 × 60 × 1000 = 1 800 000.
constexpr Time halfHourMs = 30 * 60 * 1000;

// Lets a std::unique_ptr free a parsed or new component with libical's own free function.
struct ComponentDeleter {
  void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// The library allocates the serialised text with malloc and hands ownership to the caller. It is
// copied into a std::string and freed here, so a null result becomes "".
std::string componentText(icalcomponent* component)
{
  char* text = icalcomponent_as_ical_string_r(component);
  std::string result = text ? text : "";
  free(text); // NOLINT(cppcoreguidelines-no-malloc): the library's allocation
  return result;
}

// The first property of that kind, as the library prints its value; "" when the property or its
// value is missing.
std::string propertyText(icalcomponent* component, icalproperty_kind kind)
{
  icalproperty* property = icalcomponent_get_first_property(component, kind);
  const char* text = property ? icalproperty_get_value_as_string(property) : nullptr;
  return text ? text : "";
}

// Strips one pair of surrounding double quotes, as some producers quote TZIDs. A single '"' has
// size 1 and stays as it is.
std::string unquoted(std::string_view text)
{
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

// A text property's value, unescaped. A carriage return left inside a value is a line end the
// parser kept; it would end the line when written again.
std::string textValue(icalcomponent* component, icalproperty_kind kind)
{
  // Only the first property of the kind is read.
  icalproperty* property = icalcomponent_get_first_property(component, kind);
  icalvalue* value = property ? icalproperty_get_value(property) : nullptr;
  const char* text = value && icalvalue_isa(value) == ICAL_TEXT_VALUE ? icalvalue_get_text(value) : nullptr;
  // A value that is not of TEXT type falls back to its printed form.
  std::string result = text ? text : propertyText(component, kind);
  std::erase(result, '\r');
  return result;
}

// The TZID parameter of a time property, unquoted; "" when it has none.
std::string tzidOf(icalproperty* property)
{
  icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
  const char* tzid = parameter ? icalparameter_get_tzid(parameter) : nullptr;
  return tzid ? unquoted(tzid) : std::string();
}

// The VTIMEZONE texts of one VCALENDAR by TZID.
using ZoneTexts = std::map<std::string, std::string, std::less<>>;

// A time property's values as instants, read in the zone its TZID names (the calendar's VTIMEZONE,
// else the system's zone of that name; floating when neither).
struct TimeValue {
  // The parsed time, whose is_date and UTC flags decide how instantOfValue converts it.
  icaltimetype time = icaltime_null_time();
  // The TZID the value names; empty for UTC values even when the property carries one.
  std::string tzid;
  // The zone resolved for that TZID, shared so a parsed VTIMEZONE stays alive while the value is
  // used; null for floating and UTC values.
  Zone zone;
};

// Resolves a TZID first to the calendar's own VTIMEZONE, then to the library's built-in zone of
// that name; null when neither is found.
Zone zoneNamed(const std::string& tzid, const ZoneTexts& zones)
{
  if (tzid.empty())
    return nullptr;
  if (const auto text = zones.find(tzid); text != zones.end())
    if (Zone zone = zoneFromText(tzid, text->second))
      return zone;
  icaltimezone* builtin = icaltimezone_get_builtin_timezone(tzid.c_str());
  // The built-in zone belongs to the library, so the shared_ptr gets a deleter that does nothing.
  return builtin ? Zone(builtin, [](icaltimezone*) {}) : nullptr;
}

// Splits a property's value list (EXDATE may hold several, comma-separated) into parsed times, all
// sharing the property's one TZID.
std::vector<TimeValue> timeValues(icalproperty* property, const ZoneTexts& zones)
{
  std::vector<TimeValue> values;
  // The library hands out this text from a ring of scratch buffers that later calls reuse.
  const char* scratch = icalproperty_get_value_as_string(property);
  if (!scratch)
    return values;
  // Copied before tzidOf and zoneNamed run, since their library calls may reuse the scratch
  // buffer.
  const std::string text = scratch;
  const std::string tzid = tzidOf(property);
  const Zone zone = zoneNamed(tzid, zones);
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string one(trim(rest.substr(0, comma)));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    icaltimetype time = icaltime_from_string(one.c_str());
    // Entries that do not parse or give an impossible time are dropped without failing the whole
    // property.
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
      continue;
    // A value ending in Z is UTC whatever TZID the property names, so it keeps neither TZID nor
    // zone.
    values.push_back(
        {time, icaltime_is_utc(time) ? std::string() : tzid, icaltime_is_utc(time) ? nullptr : zone});
  }
  return values;
}

// UTC values are read in the UTC zone. Dates get no zone, so they land on local midnight. Other
// values use their resolved zone, or are read as floating local time when the zone is null.
Time instantOfValue(const TimeValue& value)
{
  if (icaltime_is_utc(value.time))
    return instantOf(value.time, icaltimezone_get_utc_timezone());
  return instantOf(value.time, value.time.is_date ? nullptr : value.zone.get());
}

// The first usable value of the first property of a kind; nullopt when the property is missing or
// none of its values parse.
std::optional<TimeValue> firstTime(icalcomponent* event, icalproperty_kind kind, const ZoneTexts& zones)
{
  icalproperty* property = icalcomponent_get_first_property(event, kind);
  if (!property)
    return std::nullopt;
  auto values = timeValues(property, zones);
  if (values.empty())
    return std::nullopt;
  return std::move(values.front());
}

// The end a DURATION gives: whole days as local days for all-day events, else exact seconds.
std::optional<Time> endByDuration(icalcomponent* event, Time start, bool allDay)
{
  // Used only when DTEND is absent.
  icalproperty* property = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY);
  if (!property)
    return std::nullopt;
  const icaldurationtype duration = icalproperty_get_duration(property);
  if (icaldurationtype_is_bad_duration(duration))
    return std::nullopt;
  if (allDay) {
    // Only days and weeks count for all-day events, so P1W2D gives 9 days and -P1D gives -1. The
    // result is a local date's midnight, which a clock change cannot shift.
    const int days = static_cast<int>(duration.days + 7 * duration.weeks) * (duration.is_neg ? -1 : 1);
    return localMidnight(addDays(localDateOf(start), days));
  }
  // icaldurationtype_as_int gives seconds, scaled to milliseconds.
  return start + static_cast<Time>(icaldurationtype_as_int(duration)) * 1000;
}

std::optional<IcsEvent> readEvent(icalcomponent* event, const ZoneTexts& zones, Time now)
{
  // Cancelled events are skipped without being read further, as are events without a usable
  // DTSTART.
  if (upperGerman(propertyText(event, ICAL_STATUS_PROPERTY)) == "CANCELLED")
    return std::nullopt;
  const auto start = firstTime(event, ICAL_DTSTART_PROPERTY, zones);
  if (!start)
    return std::nullopt;
  const bool allDay = start->time.is_date != 0;
  // A start value's is_date flag makes the whole event all-day, which also decides how DURATION
  // and the fallback end are applied.
  const Time startAt = instantOfValue(*start);
  std::optional<Time> end;
  if (const auto dtend = firstTime(event, ICAL_DTEND_PROPERTY, zones))
    end = instantOfValue(*dtend);
  else
    end = endByDuration(event, startAt, allDay);
  // A missing or backwards end gets a default. A timed start at 10:00 with DTEND 09:00 ends at
  // 10:30; an all-day start ends at the next local midnight.
  if (!end || *end <= startAt)
    end = allDay ? localMidnight(addDays(localDateOf(startAt), 1)) : startAt + halfHourMs;

  const std::string uid = trim(textValue(event, ICAL_UID_PROPERTY));
  // All-day events keep no TZID, so they are never written or repeated as zoned.
  const std::string tzid = allDay ? std::string() : start->tzid;
  // Each EXDATE property's values are all collected, each converted as its own value says.
  Json exdates = Json::array();
  for (icalproperty* property = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); property;
       property = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
    for (const TimeValue& value : timeValues(property, zones))
      exdates.push_back(instantOfValue(value));
  const auto recurrence = firstTime(event, ICAL_RECURRENCEID_PROPERTY, zones);
  // The VTIMEZONE text is stored with the appointment only when the event names a TZID and this
  // calendar defines it.
  const auto zoneText = zones.find(tzid);
  const Json record{{"id", "ics"},
                    {"uid", uid},
                    {"title", textValue(event, ICAL_SUMMARY_PROPERTY)},
                    {"location", textValue(event, ICAL_LOCATION_PROPERTY)},
                    {"notes", textValue(event, ICAL_DESCRIPTION_PROPERTY)},
                    {"allDay", allDay},
                    {"start", startAt},
                    {"end", *end},
                    {"rrule", propertyText(event, ICAL_RRULE_PROPERTY)},
                    {"exdates", std::move(exdates)},
                    {"recurrenceId", recurrence ? Json(instantOfValue(*recurrence)) : Json(nullptr)},
                    {"tzid", tzid},
                    {"timezone", zoneText == zones.end() || tzid.empty() ? std::string() : zoneText->second},
                    {"raw", componentText(event)}};
  // normaliseAppointment decides whether the record is a valid appointment; a rejected record
  // counts as skipped.
  auto appointment = normaliseAppointment(record, now);
  if (!appointment)
    return std::nullopt;
  // An imported event gets its id only when it is stored.
  appointment->id.clear();
  // An event without UID keeps an empty uid whatever normalisation filled in; hasUid false then
  // keeps applyImport from matching it to a stored appointment.
  if (uid.empty())
    appointment->uid.clear();
  return IcsEvent{.appointment = std::move(*appointment), .hasUid = !uid.empty()};
}

// Reads one VCALENDAR into `read`. The `seen` counter belongs to the caller, so the maxIcsEvents
// bound covers every calendar of one text together.
void readCalendar(icalcomponent* calendar, Time now, IcsRead& read, int& seen)
{
  ZoneTexts zones;
  // Zones without TZID cannot be referred to and are left out.
  for (icalcomponent* zone = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); zone;
       zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
    const std::string tzid = unquoted(propertyText(zone, ICAL_TZID_PROPERTY));
    if (tzid.empty())
      continue;
    std::string text = componentText(zone);
    zoneFromText(tzid, text); // parsed and cached for the events and later expansion
    zones.emplace(tzid, std::move(text));
  }
  for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
       event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    // Events past the bound are still walked, so each one adds to the skipped count.
    if (++seen > maxIcsEvents) {
      ++read.skipped;
      continue;
    }
    if (auto made = readEvent(event, zones, now))
      read.events.push_back(std::move(*made));
    else
      ++read.skipped;
  }
}

// --- writing ---------------------------------------------------------------------------------

enum class ValueForm { date, zoned, floating, utc };

// How an appointment's times are written. `zone` is set only for zoned; it also becomes the
// VTIMEZONE written for the appointment's TZID.
struct WrittenForm {
  ValueForm form = ValueForm::utc;
  Zone zone;
};

// All-day appointments are written as dates and appointments with a known zone as zoned. A master
// or exception without a zone is written floating, so its repetitions keep wall-clock time. Any
// other appointment is written as UTC.
WrittenForm formOf(const Appointment& appointment)
{
  if (appointment.allDay)
    return {ValueForm::date, nullptr};
  if (Zone zone = zoneOf(appointment))
    return {ValueForm::zoned, std::move(zone)};
  if (appointment.isMaster() || appointment.isException())
    return {ValueForm::floating, nullptr};
  return {ValueForm::utc, nullptr};
}

icaltimetype valueOf(Time instant, const WrittenForm& written)
{
  switch (written.form) {
  case ValueForm::date:
    return seriesTime(instant, true, nullptr);
  case ValueForm::zoned:
    return seriesTime(instant, false, written.zone.get());
  case ValueForm::floating:
    return seriesTime(instant, false, nullptr);
  case ValueForm::utc:
    break;
  }
  // Seconds are floored for negative instants too: -1500 ms gives -((1500 + 999) / 1000) = -2 s,
  // and 1500 ms gives 1 s.
  return icaltime_from_timet_with_zone(instant >= 0 ? instant / 1000 : -((-instant + 999) / 1000), 0,
                                       icaltimezone_get_utc_timezone());
}

// Only zoned values get a TZID parameter, and it names the appointment's own tzid, matching the
// VTIMEZONE writeIcs adds under that TZID.
void addTime(icalcomponent* event, icalproperty* property, const Appointment& appointment,
             const WrittenForm& written)
{
  if (written.form == ValueForm::zoned)
    icalproperty_add_parameter(property, icalparameter_new_tzid(appointment.tzid.c_str()));
  icalcomponent_add_property(event, property);
}

// Removes and frees every property of a kind. Taking the first again after each removal avoids
// walking a list that is being changed.
void removeAll(icalcomponent* event, icalproperty_kind kind)
{
  while (icalproperty* property = icalcomponent_get_first_property(event, kind)) {
    icalcomponent_remove_property(event, property);
    icalproperty_free(property);
  }
}

// An empty text only removes the property, so a cleared title or note leaves no empty property
// behind.
void setText(icalcomponent* event, icalproperty_kind kind, const std::string& text,
             icalproperty* (*make)(const char*))
{
  removeAll(event, kind);
  if (!text.empty())
    icalcomponent_add_property(event, make(text.c_str()));
}

// The received VEVENT is the base when its text parses to one, so properties this code does not
// set are written back. Otherwise a new empty VEVENT is the base, and a parse that gives some
// other component is freed on return.
Component baseEvent(const Appointment& appointment)
{
  if (!appointment.raw.empty()) {
    Component parsed(icalparser_parse_string(appointment.raw.c_str()));
    if (parsed && icalcomponent_isa(parsed.get()) == ICAL_VEVENT_COMPONENT)
      return parsed;
  }
  return Component(icalcomponent_new(ICAL_VEVENT_COMPONENT));
}

Component writeEvent(const Appointment& appointment, const WrittenForm& written, Time now)
{
  Component event = baseEvent(appointment);
  icalcomponent* target = event.get();
  setText(target, ICAL_UID_PROPERTY, appointment.uid, icalproperty_new_uid);
  removeAll(target, ICAL_DTSTAMP_PROPERTY);
  // DTSTAMP is always UTC, since an empty WrittenForm is utc. It takes the appointment's last
  // change, or `now` when updatedAt is 0.
  icalcomponent_add_property(
      target, icalproperty_new_dtstamp(valueOf(appointment.updatedAt ? appointment.updatedAt : now, {})));
  setText(target, ICAL_SUMMARY_PROPERTY, appointment.title, icalproperty_new_summary);
  setText(target, ICAL_LOCATION_PROPERTY, appointment.location, icalproperty_new_location);
  setText(target, ICAL_DESCRIPTION_PROPERTY, appointment.notes, icalproperty_new_description);
  // All time and rule properties of the base are cleared first. Without this, the received DTSTART
  // or a DURATION would remain beside the new values.
  for (const icalproperty_kind kind : {ICAL_DURATION_PROPERTY, ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY,
                                       ICAL_RRULE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_RECURRENCEID_PROPERTY})
    removeAll(target, kind);
  addTime(target, icalproperty_new_dtstart(valueOf(appointment.start, written)), appointment, written);
  addTime(target, icalproperty_new_dtend(valueOf(appointment.end, written)), appointment, written);
  if (appointment.isMaster()) {
    // The rule text is parsed as a whole property line; a rule the library cannot parse is left
    // out.
    icalproperty* rule = icalproperty_new_from_string(("RRULE:" + appointment.rrule).c_str());
    if (rule)
      icalcomponent_add_property(target, rule);
    // EXDATEs are written only for a master, in the same form and zone as its start.
    for (const Time excluded : appointment.exdates)
      addTime(target, icalproperty_new_exdate(valueOf(excluded, written)), appointment, written);
  }
  if (appointment.recurrenceId)
    addTime(target, icalproperty_new_recurrenceid(valueOf(*appointment.recurrenceId, written)), appointment,
            written);
  return event;
}

} // namespace

// The text must contain BEGIN:VCALENDAR in all upper or all lower case before it is parsed. Text
// that does not, or that parses to nothing or has no VCALENDAR, fails with errorInvalidIcs.
[[nodiscard]] Result<IcsRead> readIcs(std::string_view text, Time now)
{
  const auto invalid = [] { return fail(std::string(errorInvalidIcs), "The text is not iCalendar"); };
  if (text.find("BEGIN:VCALENDAR") == std::string_view::npos &&
      text.find("begin:vcalendar") == std::string_view::npos)
    return invalid();
  // The parser needs a zero-terminated string, so the view is copied.
  const Component root(icalparser_parse_string(std::string(text).c_str()));
  if (!root)
    return invalid();
  std::vector<icalcomponent*> calendars;
  // The root is the calendar itself, or else a component whose VCALENDAR children are read in
  // order.
  if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT)
    calendars.push_back(root.get());
  else
    for (icalcomponent* calendar = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
         calendar; calendar = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
      calendars.push_back(calendar);
  if (calendars.empty())
    return invalid();
  IcsRead read;
  int seen = 0;
  for (icalcomponent* calendar : calendars)
    readCalendar(calendar, now, read, seen);
  return read;
}

std::string writeIcs(const std::vector<Appointment>& appointments, std::string_view calendarName, Time now)
{
  const Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Tallyhour//Kalender//DE"));
  icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
  if (!calendarName.empty()) {
    icalproperty* name = icalproperty_new_x(std::string(calendarName).c_str());
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    icalcomponent_add_property(calendar.get(), name);
  }
  std::vector<Component> events;
  // One zone per TZID, from the first appointment that uses it. The map's order sets the order of
  // the written VTIMEZONEs.
  std::map<std::string, Zone, std::less<>> zones;
  for (const Appointment& appointment : appointments) {
    const WrittenForm written = formOf(appointment);
    if (written.form == ValueForm::zoned)
      zones.try_emplace(appointment.tzid, written.zone);
    events.push_back(writeEvent(appointment, written, now));
  }
  for (const auto& [tzid, zone] : zones) {
    // The library's definition is cloned, because the calendar frees what it holds. Its TZID is
    // replaced with the appointment's, so the TZID parameters of the events find it.
    icalcomponent* definition = icaltimezone_get_component(zone.get());
    if (!definition)
      continue;
    icalcomponent* copy = icalcomponent_new_clone(definition);
    removeAll(copy, ICAL_TZID_PROPERTY);
    icalcomponent_add_property(copy, icalproperty_new_tzid(tzid.c_str()));
    icalcomponent_add_component(calendar.get(), copy);
  }
  // Zones go in before events. Releasing each event hands it to the calendar, which frees it with
  // itself.
  for (Component& event : events)
    icalcomponent_add_component(calendar.get(), event.release());
  return componentText(calendar.get());
}

} // namespace tallyhour::calendar
