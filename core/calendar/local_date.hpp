#pragma once

#include "core/model/model.hpp"

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tallyhour {

// A calendar day in the machine's local time zone. Instants are converted with the C library
// (localtime_r, mktime), the one source of local time in the core; day arithmetic runs on civil
// dates, so a summer-time change never shifts a day or a wall-clock time.
struct LocalDate {
  int year;
  int month;
  int day;

  auto operator<=>(const LocalDate&) const = default;
};

LocalDate localDateOf(Time instant);
// "YYYY-MM-DD" naming a real calendar day; anything else gives nullopt.
std::optional<LocalDate> parseLocalDate(std::string_view text);
std::string dateText(LocalDate date); // "YYYY-MM-DD"
LocalDate addDays(LocalDate date, int days);
int daysBetween(LocalDate from, LocalDate to); // to − from in whole days
// The same local wall-clock time `days` calendar days later (earlier for negative days), however
// long those days are; a time the clock skips that day is resolved as localInstant resolves it.
Time addLocalDays(Time instant, int days);
int weekdayOf(LocalDate date); // 0 = Monday … 6 = Sunday

// The instant of a local wall-clock time on a day. A time that the clock skips or passes twice on a
// summer-time change is resolved as mktime resolves it.
Time localInstant(LocalDate date, int hour, int minute, int second = 0, int millisecond = 0);
Time localMidnight(LocalDate date);
int minuteOfDay(Time instant); // local, 0 … 1439

// The local wall-clock time of an instant, to the millisecond.
struct LocalClock {
  int hour;
  int minute;
  int second;
  int millisecond;
};
LocalClock localClockOf(Time instant);
// Both at once, for one conversion instead of two.
std::pair<LocalDate, LocalClock> localDateAndClockOf(Time instant);

} // namespace tallyhour
