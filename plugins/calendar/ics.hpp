#pragma once

#include "core/base/error.hpp"
#include "plugins/calendar/appointment.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::calendar {

inline constexpr std::string_view errorInvalidIcs = "invalidIcs";
// A file or resource yields at most this many events; later ones count as skipped.
inline constexpr int maxIcsEvents = 5000;

// One event read from iCalendar text, normalised; its `id` is empty until it is stored.
struct IcsEvent {
  Appointment appointment;
  bool hasUid = false;
};

struct IcsRead {
  std::vector<IcsEvent> events;
  int skipped = 0; // cancelled, without start, beyond the bound, or not an appointment
};

// Reads the events of one or several VCALENDAR objects; `invalidIcs` when the text is not
// iCalendar.
[[nodiscard]] Result<IcsRead> readIcs(std::string_view text, Time now);

// One VCALENDAR holding the appointments, each written over its received VEVENT so that properties
// this app does not know survive. `calendarName` becomes X-WR-CALNAME when given.
std::string writeIcs(const std::vector<Appointment>& appointments, std::string_view calendarName, Time now);

} // namespace tallyhour::calendar
