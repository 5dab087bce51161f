/*
 * Edits repeating appointments. It builds an exception for one occurrence or excludes that
 * occurrence from the master. It moves a whole series, together with its EXDATEs and its
 * exceptions' recurrence ids, when one occurrence is dragged. It also makes a standalone copy
 * placed after an appointment. All-day times move by local calendar days to local midnight, and
 * timed ones by exact milliseconds. BYDAY weekdays of the rule move with the series, so the rule
 * keeps matching the moved start.
 */
#include "plugins/calendar/series.hpp"

#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"

#include <algorithm>
#include <array>

namespace tallyhour::calendar {
namespace {

constexpr std::array<std::string_view, 7> weekdayCodes = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// Steps by local dates and lands on midnight, so a clock change between the dates cannot leave an
// all-day time off midnight.
Time moveAllDay(Time instant, int days)
{
  return localMidnight(addDays(localDateOf(instant), days));
}

// One BYDAY value (`MO`, `+1MO`, `-1FR`) moved by `days`; anything else as it is.
std::string shiftWeekday(std::string_view value, int days)
{
  if (value.size() < 2)
    return std::string(value);
  const std::string_view code = value.substr(value.size() - 2);
  const auto found = std::ranges::find(weekdayCodes, code);
  if (found == weekdayCodes.end())
    return std::string(value);
  const auto index = static_cast<int>(found - weekdayCodes.begin());
  // The double modulo also wraps negative shifts: MO moved by -1 is ((0 - 1) % 7 + 7) % 7 = 6, SU.
  // Any ordinal prefix stays, so -1FR moved by 1 is -1SA.
  const int moved = ((index + days) % 7 + 7) % 7;
  return std::string(value.substr(0, value.size() - 2)) + std::string(weekdayCodes.at(moved));
}

std::vector<std::string_view> splitOn(std::string_view text, char separator)
{
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  while (true) {
    const auto at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos)
      return parts;
    from = at + 1;
  }
}

} // namespace

// Copies the master's descriptive fields but no rule, EXDATEs, raw text or series data. The
// exception's length matches the master's: whole local days when all-day, exact milliseconds
// otherwise.
Appointment exceptionFor(const Appointment& master, Time occurrenceStart, std::string id, Time now)
{
  Appointment exception;
  exception.id = std::move(id);
  exception.uid = master.uid;
  exception.calendarId = master.calendarId;
  exception.href = master.href;
  exception.title = master.title;
  exception.location = master.location;
  exception.notes = master.notes;
  exception.allDay = master.allDay;
  exception.tzid = master.tzid;
  exception.timezone = master.timezone;
  exception.start = occurrenceStart;
  exception.end = master.allDay ? moveAllDay(occurrenceStart, allDayLength(master.start, master.end))
                                : occurrenceStart + (master.end - master.start);
  exception.recurrenceId = occurrenceStart;
  exception.createdAt = now;
  exception.updatedAt = now;
  return exception;
}

// Each occurrence is listed at most once.
void excludeOccurrence(Appointment& master, Time occurrenceStart)
{
  if (std::ranges::find(master.exdates, occurrenceStart) == master.exdates.end())
    master.exdates.push_back(occurrenceStart);
}

void shiftSeries(Appointment& master, std::vector<Appointment>& exceptions, const SeriesShift& shift)
{
  // The move is counted in local calendar days, so dragging a Monday occurrence to Wednesday gives
  // days = 2 for the weekday shift of the rule.
  const int days = daysBetween(localDateOf(shift.occurrenceStart), localDateOf(shift.newStart));
  const auto move = [&](Time instant) {
    return master.allDay ? moveAllDay(instant, days) : instant + (shift.newStart - shift.occurrenceStart);
  };
  master.start = move(master.start);
  // The new all-day length comes from the dragged occurrence's new dates and is at least one day;
  // a timed end keeps the new occurrence's exact length.
  master.end = master.allDay ? moveAllDay(master.start, std::max(1, daysBetween(localDateOf(shift.newStart),
                                                                                localDateOf(shift.newEnd))))
                             : master.start + (shift.newEnd - shift.newStart);
  // EXDATEs and recurrence ids move by the same shift as the start, so they still name the same
  // occurrences of the moved series.
  std::ranges::transform(master.exdates, master.exdates.begin(), move);
  for (Appointment& exception : exceptions)
    if (exception.recurrenceId)
      exception.recurrenceId = move(*exception.recurrenceId);
  // A rule the user edited in the same change is left as written.
  if (!shift.ruleEdited && days != 0)
    master.rrule = shiftRuleWeekdays(master.rrule, days);
}

// Moves only BYDAY values; other parts are copied as they are. "FREQ=WEEKLY;BYDAY=MO,+1FR" moved
// by 1 gives "FREQ=WEEKLY;BYDAY=TU,+1SA". The key is matched trimmed and in any case.
std::string shiftRuleWeekdays(std::string_view rule, int days)
{
  std::string shifted;
  const auto parts = splitOn(rule, ';');
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::string_view part = parts[index];
    if (index > 0)
      shifted += ';';
    const auto equals = part.find('=');
    if (equals == std::string_view::npos || upperGerman(trim(part.substr(0, equals))) != "BYDAY") {
      shifted += part;
      continue;
    }
    shifted += part.substr(0, equals + 1);
    const auto values = splitOn(part.substr(equals + 1), ',');
    for (std::size_t i = 0; i < values.size(); ++i)
      shifted += (i ? "," : "") + shiftWeekday(values[i], days);
  }
  return shifted;
}

// The copy is a new single appointment with its own uid. Rule, series data, href and raw text are
// dropped, so it is tied to neither the source's server object nor its VEVENT. It starts where the
// source ends and keeps its length.
Appointment duplicateOf(const Appointment& source, std::string id, Time now)
{
  Appointment copy = source;
  copy.id = std::move(id);
  copy.uid = copy.id + "@tallyhour";
  copy.rrule.clear();
  copy.exdates.clear();
  copy.recurrenceId.reset();
  copy.href.clear();
  copy.raw.clear();
  copy.start = source.end;
  copy.end = source.allDay ? moveAllDay(copy.start, allDayLength(source.start, source.end))
                           : copy.start + (source.end - source.start);
  copy.createdAt = now;
  copy.updatedAt = now;
  return copy;
}

} // namespace tallyhour::calendar
