#pragma once

#include "core/calendar/local_date.hpp"
#include "plugins/calendar/appointment.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::calendar {

enum class RepeatKind { none, daily, weekdays, weekly, monthly, yearly, custom };
std::string_view name(RepeatKind kind);
std::optional<RepeatKind> repeatKindNamed(std::string_view text);

// A rule as the editor's simple form shows it. `days`: 0 = Monday … 6 = Sunday, sorted, once each.
struct RepeatForm {
  RepeatKind kind = RepeatKind::none;
  std::vector<int> days;
  std::optional<LocalDate> until;
};

// Rules the simple form cannot show (INTERVAL, COUNT, BYMONTHDAY, numbered weekdays, …) read as
// `custom`, to be saved back verbatim. The end date is UNTIL's date; for a zoned appointment, a UTC
// UNTIL is read as its date in the appointment's zone, as the form writes it. An end outside the
// years 1900 to 2200 makes the rule `custom`.
RepeatForm readRepeatForm(std::string_view rule, const Appointment* appointment = nullptr);

// The rule of a form for an appointment (its start, all-day flag and zone decide the weekday and the
// form of UNTIL); "" for `none` and `custom`.
std::string writeRepeatForm(const RepeatForm& form, const Appointment& appointment);

} // namespace tallyhour::calendar
