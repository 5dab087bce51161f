/*
 * Converts between millisecond instants and local days and wall-clock times. Reading an instant
 * goes through localtime_r in localParts, and building one goes through mktime in localInstant.
 * Day arithmetic, parsing and weekdays run on std::chrono civil dates through civil and fromCivil,
 * so no time zone enters them. localDateAndClockOf reads date and clock from one conversion, and
 * addLocalDays builds on it.
 */
#include "core/calendar/local_date.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tallyhour {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr Time msPerSecond = 1000;

year_month_day civil(LocalDate date)
{
  return year_month_day{std::chrono::year{date.year}, std::chrono::month{static_cast<unsigned>(date.month)},
                        std::chrono::day{static_cast<unsigned>(date.day)}};
}

LocalDate fromCivil(year_month_day date)
{
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

// Seconds rounded down, so instants before 1970 fall on the right second too.
std::tm localParts(Time instant)
{
  // Example: −1500 ms gives −1500 / 1000 = −1, and the remainder −500 is negative, so the result
  // is −2 s.
  const auto seconds = static_cast<std::time_t>(instant / msPerSecond - (instant % msPerSecond < 0 ? 1 : 0));
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return parts;
}

int twoDigits(std::string_view text)
{
  // The caller has already checked that both characters are digits.
  return (text[0] - '0') * 10 + (text[1] - '0');
}

} // namespace

LocalDate localDateOf(Time instant)
{
  const std::tm parts = localParts(instant);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

std::optional<LocalDate> parseLocalDate(std::string_view text)
{
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return std::nullopt;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
  }
  // The year comes from two digit pairs: "2024" gives 20 × 100 + 24.
  const LocalDate date{twoDigits(text.substr(0, 2)) * 100 + twoDigits(text.substr(2, 2)),
                       twoDigits(text.substr(5, 2)), twoDigits(text.substr(8, 2))};
  // ok() rejects days that do not exist, such as "2023-02-29" or month 13.
  if (!civil(date).ok())
    return std::nullopt;
  return date;
}

std::string dateText(LocalDate date)
{
  // Written by hand: this runs for every day an occurrence query looks at, and snprintf's format
  // parsing was most of a week view's cost.
  if (date.year < 0 || date.year > 9999) {
    // Room for any int, although a calendar day never needs it: the compiler cannot know that.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
  }
  std::string text = "0000-00-00";
  // Writes the last `count` decimal digits of value from right to left, ending at index `end`:
  // month 7 at end 6 puts '7' at 6 and '0' at 5.
  const auto digits = [&](std::size_t end, int value, int count) {
    for (int i = 0; i < count; ++i, value /= 10)
      text[end - static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  };
  digits(3, date.year, 4);
  digits(6, date.month, 2);
  digits(9, date.day, 2);
  return text;
}

LocalDate addDays(LocalDate date, int days)
{
  // The common step of a walk over days stays within the month.
  if (days == 1 && date.day < 28)
    return {date.year, date.month, date.day + 1};
  // Other steps go through sys_days, which handles month and year rollovers and negative counts.
  return fromCivil(year_month_day{sys_days{civil(date)} + std::chrono::days{days}});
}

int daysBetween(LocalDate from, LocalDate to)
{
  return static_cast<int>((sys_days{civil(to)} - sys_days{civil(from)}).count());
}

Time addLocalDays(Time instant, int days)
{
  const auto [date, clock] = localDateAndClockOf(instant);
  return localInstant(addDays(date, days), clock.hour, clock.minute, clock.second, clock.millisecond);
}

int weekdayOf(LocalDate date)
{
  // iso_encoding gives Monday 1 to Sunday 7, so subtracting 1 gives 0 to 6.
  return static_cast<int>(std::chrono::weekday{sys_days{civil(date)}}.iso_encoding()) - 1;
}

Time localInstant(LocalDate date, int hour, int minute, int second, int millisecond)
{
  std::tm parts{};
  parts.tm_year = date.year - 1900;
  parts.tm_mon = date.month - 1;
  parts.tm_mday = date.day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // -1 lets mktime decide whether summer time applies to this wall-clock time.
  parts.tm_isdst = -1;
  return static_cast<Time>(mktime(&parts)) * msPerSecond + millisecond;
}

Time localMidnight(LocalDate date)
{
  return localInstant(date, 0, 0);
}

int minuteOfDay(Time instant)
{
  const std::tm parts = localParts(instant);
  return parts.tm_hour * 60 + parts.tm_min;
}

LocalClock localClockOf(Time instant)
{
  return localDateAndClockOf(instant).second;
}

std::pair<LocalDate, LocalClock> localDateAndClockOf(Time instant)
{
  const std::tm parts = localParts(instant);
  // The double modulo keeps the millisecond in 0 to 999 before 1970: −1500 gives (−500 + 1000) %
  // 1000 = 500, which matches localParts rounding down to −2 s.
  const auto millisecond = static_cast<int>(((instant % msPerSecond) + msPerSecond) % msPerSecond);
  return {{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday},
          {parts.tm_hour, parts.tm_min, parts.tm_sec, millisecond}};
}

} // namespace tallyhour
