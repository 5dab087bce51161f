/*
 * Converts between RRULE text and the editor's simple repeat form, both ways. Reading splits the
 * rule into KEY=VALUE parts. It keeps only FREQ, BYDAY and UNTIL, and anything else makes the form
 * `custom`, so the rule is saved back unchanged. Writing builds the rule again from the kind, the
 * chosen weekdays and the end date. UNTIL is written as a date, a UTC time or a floating time,
 * depending on the appointment, and reading undoes this using the appointment's zone.
 */
#include "plugins/calendar/recurrence_form.hpp"

#include "core/base/text.hpp"
#include "plugins/calendar/ical_time.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tallyhour::calendar {
namespace {

// Monday first, so an index here is the form's day number (0 = Monday).
constexpr std::array<std::string_view, 7> dayCodes = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
constexpr int firstFormYear = 1900;
constexpr int lastFormYear = 2200;
// Listed in the enum's order, so an index here is the RepeatKind's value.
constexpr std::array<std::string_view, 7> kindNames = {"none",    "daily",  "weekdays", "weekly",
                                                       "monthly", "yearly", "custom"};

// Empty parts are kept: "A;;B" gives "A", "" and "B", and "" gives one empty part.
std::vector<std::string_view> splitText(std::string_view text, char separator)
{
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const auto at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos)
      return parts;
    from = at + 1;
  }
}

// Reads the leading YYYYMMDD of an UNTIL value; a time part after it is ignored here. Fewer than
// eight digits, an invalid date or a year outside 1900–2200 gives nullopt.
std::optional<LocalDate> untilDate(std::string_view until)
{
  if (until.size() < 8 ||
      !std::all_of(until.begin(), until.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const std::string text = std::string(until.substr(0, 4)) + "-" + std::string(until.substr(4, 2)) + "-" +
                           std::string(until.substr(6, 2));
  const auto date = parseLocalDate(text);
  // Zone conversions of the form are exact only within the years the time-zone data covers.
  if (!date || date->year < firstFormYear || date->year > lastFormYear)
    return std::nullopt;
  return date;
}

std::string compactDate(LocalDate date)
{
  std::array<char, 16> text{};
  // Zero-padded YYYYMMDD; the 16 bytes leave room for years beyond four digits.
  std::snprintf(text.data(), text.size(), "%04d%02d%02d", date.year, date.month, date.day);
  return text.data();
}

// The end of the repetition in the appointment's own form: a date, a UTC time of the last local
// second in its zone, or a floating last second.
std::string untilText(LocalDate date, const Appointment& appointment)
{
  if (appointment.allDay)
    return compactDate(date);
  if (const Zone zone = zoneOf(appointment)) {
    icaltimetype last = icaltime_null_time();
    last.year = date.year;
    last.month = date.month;
    last.day = date.day;
    last.hour = 23;
    last.minute = 59;
    last.second = 59;
    // 23:59:59 local time is converted to UTC, so in a zone at UTC+1 the rule ends at 22:59:59Z of
    // the same date.
    const icaltimetype utc = icaltime_from_timet_with_zone(icaltime_as_timet_with_zone(last, zone.get()), 0,
                                                           icaltimezone_get_utc_timezone());
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "%04d%02d%02dT%02d%02d%02dZ", utc.year, utc.month, utc.day,
                  utc.hour, utc.minute, utc.second);
    return text.data();
  }
  // A floating end has no Z and no zone, so it means 23:59:59 wherever the series is repeated.
  return compactDate(date) + "T235959";
}

} // namespace

std::string_view name(RepeatKind kind)
{
  // at() throws for a value outside the seven kinds.
  return kindNames.at(static_cast<std::size_t>(kind));
}

std::optional<RepeatKind> repeatKindNamed(std::string_view text)
{
  const auto found = std::ranges::find(kindNames, text);
  if (found == kindNames.end())
    return std::nullopt;
  return static_cast<RepeatKind>(found - kindNames.begin());
}

RepeatForm readRepeatForm(std::string_view rule, const Appointment* appointment)
{
  const RepeatForm custom{.kind = RepeatKind::custom};
  // Keys and values are compared in upper case, so "freq=weekly" reads like "FREQ=WEEKLY".
  const std::string text = upperGerman(trim(rule));
  if (text.empty())
    return {};
  std::string freq;
  std::optional<std::vector<int>> days;
  std::optional<LocalDate> until;
  for (const std::string_view part : splitText(text, ';')) {
    if (part.empty())
      continue;
    const auto equals = part.find('=');
    // A part without '=' cannot be read and makes the rule custom.
    if (equals == std::string_view::npos)
      return custom;
    const std::string_view key = part.substr(0, equals);
    const std::string_view value = part.substr(equals + 1);
    if (key == "FREQ") {
      freq = value;
    } else if (key == "UNTIL") {
      until = untilDate(value);
      if (!until)
        return custom;
      // A UTC UNTIL of a zoned appointment is turned back into a local date, undoing untilText.
      // 22:59:59Z in a zone at UTC+1 is 23:59:59 local, the same date.
      if (appointment && value.ends_with('Z'))
        if (const Zone zone = zoneOf(*appointment)) {
          const icaltimetype utc = icaltime_from_string(std::string(value).c_str());
          if (!icaltime_is_null_time(utc) && icaltime_is_valid_time(utc)) {
            const icaltimetype local = seriesTime(instantOf(utc), false, zone.get());
            until = LocalDate{local.year, local.month, local.day};
          }
        }
    } else if (key == "BYDAY") {
      days.emplace();
      for (const std::string_view code : splitText(value, ',')) {
        const auto found = std::ranges::find(dayCodes, code);
        // Numbered weekdays such as 1MO, and an empty BYDAY, match no code and make the rule
        // custom.
        if (found == dayCodes.end())
          return custom;
        days->push_back(static_cast<int>(found - dayCodes.begin()));
      }
    } else {
      return custom;
    }
  }
  if (freq == "WEEKLY") {
    // Days are sorted and made unique. BYDAY=FR,MO,FR gives {0, 4}, and exactly Monday to Friday
    // reads as weekdays. WEEKLY without BYDAY gives weekly with no days.
    std::vector<int> chosen = days.value_or(std::vector<int>{});
    std::ranges::sort(chosen);
    chosen.erase(std::ranges::unique(chosen).begin(), chosen.end());
    if (chosen == std::vector<int>{0, 1, 2, 3, 4})
      return {.kind = RepeatKind::weekdays, .days = chosen, .until = until};
    return {.kind = RepeatKind::weekly, .days = chosen, .until = until};
  }
  // BYDAY with any frequency other than WEEKLY cannot be shown in the form.
  if (days)
    return custom;
  if (freq == "DAILY")
    return {.kind = RepeatKind::daily, .until = until};
  if (freq == "MONTHLY")
    return {.kind = RepeatKind::monthly, .until = until};
  if (freq == "YEARLY")
    return {.kind = RepeatKind::yearly, .until = until};
  // Rules without FREQ or with any other frequency are custom.
  return custom;
}

std::string writeRepeatForm(const RepeatForm& form, const Appointment& appointment)
{
  std::string rule;
  switch (form.kind) {
  case RepeatKind::none:
  case RepeatKind::custom:
    // Both give an empty rule; a custom rule is kept elsewhere.
    return {};
  case RepeatKind::daily:
    rule = "FREQ=DAILY";
    break;
  case RepeatKind::weekdays:
    rule = "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR";
    break;
  case RepeatKind::weekly: {
    std::array<bool, 7> chosen{};
    // Days outside 0–6 are ignored, and each day is written once, Monday first: {4, 0, 4} gives
    // BYDAY=MO,FR.
    for (const int day : form.days)
      if (day >= 0 && day < 7)
        chosen.at(static_cast<std::size_t>(day)) = true;
    if (std::ranges::none_of(chosen, [](bool on) { return on; }))
      chosen.at(static_cast<std::size_t>(weekdayOf(localDateOf(appointment.start)))) = true;
    rule = "FREQ=WEEKLY;BYDAY=";
    bool first = true;
    for (std::size_t day = 0; day < chosen.size(); ++day)
      if (chosen.at(day)) {
        rule += (first ? "" : ",") + std::string(dayCodes.at(day));
        first = false;
      }
    break;
  }
  case RepeatKind::monthly:
    rule = "FREQ=MONTHLY";
    break;
  case RepeatKind::yearly:
    rule = "FREQ=YEARLY";
    break;
  }
  if (form.until)
    rule += ";UNTIL=" + untilText(*form.until, appointment);
  return rule;
}

} // namespace tallyhour::calendar
