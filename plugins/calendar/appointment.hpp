#pragma once

#include "core/json/json.hpp"
#include "core/model/model.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::calendar {

inline constexpr std::string_view localCalendarId = "local";
inline constexpr std::string_view appointmentPrefix = "appt";

// A personal appointment: a plain one, a series master (a rule and no recurrence id) or an
// exception that replaces one occurrence of a series (its recurrence id is that occurrence's start).
struct Appointment {
  std::string id;
  std::string uid;
  std::string calendarId{localCalendarId};
  std::string title;
  std::string location;
  std::string notes;
  bool allDay = false;
  Time start = 0;
  Time end = 0;
  std::string rrule;
  std::vector<Time> exdates;
  std::optional<Time> recurrenceId;
  std::string tzid;
  std::string href;
  std::string timezone; // the VTIMEZONE text of tzid
  std::string raw;      // the VEVENT text as received
  Time createdAt = 0;
  Time updatedAt = 0;

  bool isMaster() const { return !rrule.empty() && !recurrenceId; }
  bool isException() const { return recurrenceId.has_value(); }
};

// Every appointment, stored or received, passes through here; nullopt for a record that cannot be
// one (no id, missing or non-finite times, a timed end not after its start).
std::optional<Appointment> normaliseAppointment(const Json& record, Time now);
Json toJson(const Appointment& appointment);

// An occurrence is shown under its master's id, `~` and its start.
std::string occurrenceId(std::string_view masterId, Time start);
// The master id of an occurrence id (everything before the last `~`); other ids as they are.
std::string_view masterIdOf(std::string_view itemId);
// The occurrence start named by an occurrence id, if it is one.
std::optional<Time> occurrenceStartOf(std::string_view itemId);

// The whole local days an all-day appointment spans, at least one.
int allDayLength(Time start, Time end);

// A calendar: the local one (always there, listed first) or one of a CalDAV account.
struct CalendarRecord {
  std::string id;
  std::string name;
  std::string color = "blue";
  bool visible = true;
  std::string source{localCalendarId};
  std::string accountId;
  std::string href;
  bool readOnly = false;
};

std::optional<CalendarRecord> normaliseCalendar(const Json& record);
Json toJson(const CalendarRecord& calendar);
// The stored calendars, the local one first (a default one when none is stored).
std::vector<CalendarRecord> calendarList(const Json& records);

// A palette colour name for a stored colour: a palette name as it is, a `#rrggbb` text as the
// palette colour of the nearest hue (greys and anything unreadable: blue; a hue exactly between two
// takes the earlier one).
std::string paletteColor(std::string_view color);
int paletteHue(std::string_view color);

// The calendar for new appointments: the stored one while it exists and is writable, else local.
std::string defaultCalendarId(const Json& settings, const std::vector<CalendarRecord>& calendars);

} // namespace tallyhour::calendar
