/*
 * Turns loosely shaped JSON records into Appointment and CalendarRecord values with bounded texts
 * and consistent times, and turns those values back into JSON under the same keys.
 * normaliseAppointment is the gate for every appointment. normaliseCalendar and calendarList do
 * the same for calendars and keep the local calendar first. Occurrence ids are built and split
 * around their last `~`. paletteColor maps any stored colour onto the eight palette names, reading
 * `#rrggbb` text through its hue.
 */
#include "plugins/calendar/appointment.hpp"

#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"
#include "core/plugins/json_fields.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tallyhour::calendar {
namespace {

// List and text caps. boundedField keeps the timezone and raw texts whole or drops them, because a
// cut VTIMEZONE or VEVENT text would be incomplete.
constexpr std::size_t maxExdates = 500;
constexpr std::size_t maxTimezoneText = 20000;
constexpr std::size_t maxRawText = 50000;

// Accepts only JSON numbers that are finite and within ±8.64e15, which keeps llround in range, and
// rounds halves away from zero (1.5 gives 2, -1.5 gives -2). Strings, null, NaN and absent fields
// give nullopt.
std::optional<Time> finiteTime(const Json& value)
{
  if (!value.is_number())
    return std::nullopt;
  const double number = value.get<double>();
  if (!std::isfinite(number) || std::abs(number) > 8.64e15)
    return std::nullopt;
  return static_cast<Time>(std::llround(number));
}

std::string cutField(const Json& record, std::string_view field, std::size_t count)
{
  return firstCharacters(stringOf(record, field), count);
}

// A text kept whole or not at all.
std::string boundedField(const Json& record, std::string_view field, std::size_t bytes)
{
  std::string text = stringOf(record, field);
  return text.size() <= bytes ? text : std::string();
}

// The instant itself when it already is a local midnight, else the next one. An end at 14:00 moves
// to the midnight that starts the following day, while an end exactly at midnight stays, so it
// does not gain a day.
Time nextLocalMidnight(Time instant)
{
  const Time midnight = localMidnight(localDateOf(instant));
  return midnight == instant ? instant : localMidnight(addDays(localDateOf(instant), 1));
}

struct PaletteHue {
  std::string_view name;
  int hue;
};
// Hues in degrees. paletteColor resolves ties by this order, earlier entry first, and paletteHue
// looks names up here.
constexpr std::array<PaletteHue, 8> paletteHues{{{"red", 0},
                                                 {"orange", 30},
                                                 {"yellow", 60},
                                                 {"green", 140},
                                                 {"teal", 180},
                                                 {"blue", 210},
                                                 {"purple", 270},
                                                 {"pink", 330}}};

// Reads exactly `#` plus three two-character base-16 pairs and computes the usual hue from the
// largest and smallest channel. For example, "#ff8000" gives r=255, g=128, b=0 and delta=255; the
// red branch gives 128/255·60 ≈ 30.12, which is nearest orange.
std::optional<double> hueOfHex(std::string_view color)
{
  if (color.size() != 7 || color[0] != '#')
    return std::nullopt;
  std::array<int, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const char* first = color.data() + 1 + 2 * i;
    // The end check rejects a pair where only the first character parses.
    const auto [end, error] = std::from_chars(first, first + 2, rgb.at(i), 16);
    if (error != std::errc() || end != first + 2)
      return std::nullopt;
  }
  const auto [low, high] = std::ranges::minmax(rgb);
  if (high - low < 16) // grey: no hue to speak of
    return std::nullopt;
  const double delta = high - low;
  const auto [r, g, b] = rgb;
  // The red branch can be negative when b exceeds g; the final step adds 360. For example,
  // "#ff0080" gives -128/255·60 ≈ -30.12, which becomes 329.88, nearest pink.
  double hue = high == r   ? std::fmod((g - b) / delta, 6.0)
               : high == g ? (b - r) / delta + 2
                           : (r - g) / delta + 4;
  hue = std::round(hue * 60 * 1e6) / 1e6; // a hue exactly between two stays exactly there
  return hue < 0 ? hue + 360 : hue;
}

} // namespace

// Requires an id and both times. Missing uid becomes the id plus "@tallyhour", and missing
// calendarId becomes the local calendar. Texts are cut, and missing timestamps take `now`.
std::optional<Appointment> normaliseAppointment(const Json& record, Time now)
{
  if (!record.is_object())
    return std::nullopt;
  Appointment appointment;
  appointment.id = stringOf(record, "id");
  const auto start = finiteTime(record.value("start", Json()));
  const auto end = finiteTime(record.value("end", Json()));
  if (appointment.id.empty() || !start || !end)
    return std::nullopt;
  appointment.uid = stringOf(record, "uid");
  if (appointment.uid.empty())
    appointment.uid = appointment.id + "@tallyhour";
  appointment.calendarId = stringOf(record, "calendarId");
  if (appointment.calendarId.empty())
    appointment.calendarId = localCalendarId;
  appointment.title = cutField(record, "title", 200);
  appointment.location = cutField(record, "location", 200);
  appointment.notes = cutField(record, "notes", 5000);
  // Only a JSON true counts; the string "true" or the number 1 leaves the appointment timed.
  appointment.allDay = record.value("allDay", Json()) == Json(true);
  if (appointment.allDay) {
    // All-day times snap outward to whole local days. Start 10:00 and end 15:00 on one day become
    // that day's midnight and the next midnight. An end on an earlier day than the start would
    // give end ≤ start, and is replaced by one day after the start.
    appointment.start = localMidnight(localDateOf(*start));
    appointment.end = nextLocalMidnight(*end);
    if (appointment.end <= appointment.start)
      appointment.end = localMidnight(addDays(localDateOf(appointment.start), 1));
  } else {
    // A timed span that is empty or reversed is rejected rather than repaired.
    if (*end <= *start)
      return std::nullopt;
    appointment.start = *start;
    appointment.end = *end;
  }
  appointment.rrule = trim(cutField(record, "rrule", 500));
  // Entries that are not finite numbers are skipped without counting, so the cap counts kept
  // exdates only.
  for (const Json& value : listOf(record, "exdates")) {
    if (appointment.exdates.size() == maxExdates)
      break;
    if (const auto time = finiteTime(value))
      appointment.exdates.push_back(*time);
  }
  appointment.recurrenceId = finiteTime(record.value("recurrenceId", Json()));
  appointment.tzid = cutField(record, "tzid", 200);
  appointment.href = cutField(record, "href", 2048);
  appointment.timezone = boundedField(record, "timezone", maxTimezoneText);
  appointment.raw = boundedField(record, "raw", maxRawText);
  appointment.createdAt = finiteTime(record.value("createdAt", Json())).value_or(now);
  appointment.updatedAt = finiteTime(record.value("updatedAt", Json())).value_or(now);
  return appointment;
}

// Uses the keys normaliseAppointment reads, which lets AppointmentBook merge changes into this
// output and normalise it again. An absent recurrenceId is written as null.
Json toJson(const Appointment& appointment)
{
  return Json{{"id", appointment.id},
              {"uid", appointment.uid},
              {"calendarId", appointment.calendarId},
              {"title", appointment.title},
              {"location", appointment.location},
              {"notes", appointment.notes},
              {"allDay", appointment.allDay},
              {"start", appointment.start},
              {"end", appointment.end},
              {"rrule", appointment.rrule},
              {"exdates", appointment.exdates},
              {"recurrenceId", appointment.recurrenceId ? Json(*appointment.recurrenceId) : Json(nullptr)},
              {"tzid", appointment.tzid},
              {"href", appointment.href},
              {"timezone", appointment.timezone},
              {"raw", appointment.raw},
              {"createdAt", appointment.createdAt},
              {"updatedAt", appointment.updatedAt}};
}

std::string occurrenceId(std::string_view masterId, Time start)
{
  // For example, master id "m" and start 1700 give "m~1700".
  return std::string(masterId) + "~" + std::to_string(start);
}

// Splits at the last `~`, so "a~b~1700" gives "a~b". An id without `~` comes back unchanged.
std::string_view masterIdOf(std::string_view itemId)
{
  const auto tilde = itemId.rfind('~');
  return tilde == std::string_view::npos ? itemId : itemId.substr(0, tilde);
}

// Everything after the last `~` must parse fully as an integer. "m~" and "m~12x" give nullopt, and
// "m~-5" gives -5.
std::optional<Time> occurrenceStartOf(std::string_view itemId)
{
  const auto tilde = itemId.rfind('~');
  if (tilde == std::string_view::npos)
    return std::nullopt;
  const std::string_view digits = itemId.substr(tilde + 1);
  Time start = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), start);
  if (error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return start;
}

// An all-day span whose end falls on its start's local date still counts as one day.
int allDayLength(Time start, Time end)
{
  return std::max(1, daysBetween(localDateOf(start), localDateOf(end)));
}

// The name is trimmed and cut to 80, and the colour is reduced to a palette name. Source becomes
// "caldav" only for that exact text; anything else counts as local.
std::optional<CalendarRecord> normaliseCalendar(const Json& record)
{
  if (!record.is_object() || stringOf(record, "id").empty())
    return std::nullopt;
  CalendarRecord calendar;
  calendar.id = stringOf(record, "id");
  calendar.name = firstCharacters(trim(stringOf(record, "name")), 80);
  calendar.color = paletteColor(stringOf(record, "color"));
  calendar.visible = flagOf(record, "visible", true);
  calendar.source = stringOf(record, "source") == "caldav" ? "caldav" : std::string(localCalendarId);
  calendar.accountId = stringOf(record, "accountId");
  calendar.href = firstCharacters(stringOf(record, "href"), 2048);
  calendar.readOnly = record.value("readOnly", Json()) == Json(true);
  // Stored data cannot turn the local calendar into a CalDAV or read-only one.
  if (calendar.id == localCalendarId) {
    calendar.source = localCalendarId;
    calendar.accountId.clear();
    calendar.href.clear();
    calendar.readOnly = false;
  }
  return calendar;
}

Json toJson(const CalendarRecord& calendar)
{
  return Json{{"id", calendar.id},         {"name", calendar.name},
              {"color", calendar.color},   {"visible", calendar.visible},
              {"source", calendar.source}, {"accountId", calendar.accountId},
              {"href", calendar.href},     {"readOnly", calendar.readOnly}};
}

// Starts from a default local entry, so the list is never empty and local is always first. A
// stored local record replaces that entry in place, and a later one replaces an earlier one. For
// other ids the first record wins and later duplicates are dropped. Records normaliseCalendar
// refuses are skipped.
std::vector<CalendarRecord> calendarList(const Json& records)
{
  std::vector<CalendarRecord> calendars{CalendarRecord{.id = std::string(localCalendarId)}};
  if (!records.is_array())
    return calendars;
  for (const Json& record : records) {
    auto calendar = normaliseCalendar(record);
    if (!calendar)
      continue;
    const auto same = std::ranges::find(calendars, calendar->id, &CalendarRecord::id);
    if (calendar->id == localCalendarId)
      calendars.front() = std::move(*calendar);
    else if (same == calendars.end())
      calendars.push_back(std::move(*calendar));
  }
  return calendars;
}

std::string paletteColor(std::string_view color)
{
  if (std::ranges::any_of(paletteHues, [&](const PaletteHue& entry) { return entry.name == color; }))
    return std::string(color);
  const auto hue = hueOfHex(color);
  if (!hue)
    return "blue";
  const PaletteHue* best = &paletteHues.front();
  // Above the largest circular distance of 180, so the first entry always replaces it.
  double bestDistance = 361;
  for (const PaletteHue& entry : paletteHues) {
    // Distance goes around the circle. For hue 350, red is 10 away and pink 20, so red wins.
    const double apart = std::abs(*hue - entry.hue);
    const double distance = std::min(apart, 360 - apart);
    if (distance < bestDistance) { // strictly nearer: a tie keeps the earlier colour
      best = &entry;
      bestDistance = distance;
    }
  }
  return std::string(best->name);
}

int paletteHue(std::string_view color)
{
  const auto found = std::ranges::find(paletteHues, color, &PaletteHue::name);
  // 210 is blue's hue, matching paletteColor's fallback for unknown colours.
  return found == paletteHues.end() ? 210 : found->hue;
}

std::string defaultCalendarId(const Json& settings, const std::vector<CalendarRecord>& calendars)
{
  const std::string stored = settings.is_object() ? stringOf(settings, "defaultCalendarId") : std::string();
  const auto found = std::ranges::find(calendars, stored, &CalendarRecord::id);
  // An empty or missing stored id never matches, because normaliseCalendar refuses empty ids.
  return found != calendars.end() && !found->readOnly ? stored : std::string(localCalendarId);
}

} // namespace tallyhour::calendar
