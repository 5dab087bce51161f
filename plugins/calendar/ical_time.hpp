#pragma once

#include "core/model/model.hpp"
#include "plugins/calendar/appointment.hpp"

#include <libical/ical.h>

#include <memory>
#include <string_view>

namespace tallyhour::calendar {

// A time zone of the iCalendar library, shared while anyone uses it.
using Zone = std::shared_ptr<icaltimezone>;

// The zone of a VTIMEZONE text, parsed once per TZID and text; null when the text is not one.
Zone zoneFromText(std::string_view tzid, std::string_view text);
// The zone an appointment's times are written and repeated in: its VTIMEZONE, else the system's zone
// of that name; null for all-day, floating and UTC appointments and unknown zone names.
Zone zoneOf(const Appointment& appointment);

// An instant in the form the library repeats it: a date for all-day, local time in the zone when
// there is one, else the machine's local wall-clock time (floating).
icaltimetype seriesTime(Time instant, bool allDay, const icaltimezone* zone);
// Back to an instant: dates at local midnight, zoned and UTC times as they are, floating times as
// the machine's local wall-clock time.
Time instantOf(const icaltimetype& time, const icaltimezone* zone);
// The same, with the zone the time itself carries.
Time instantOf(const icaltimetype& time);

} // namespace tallyhour::calendar
