/*
 * Turns instants into the local `YYYY-MM-DD` and `HH:MM` texts of the forms, and parses those two
 * texts back into an instant. Each part is checked strictly before the local calendar helpers
 * build the result.
 */
#include "core/views/local_time_fields.hpp"

#include "core/calendar/local_date.hpp"

#include <charconv>
#include <cstdio>

namespace tallyhour {
namespace {

// Exactly two digits.
std::optional<int> twoDigits(std::string_view text)
{
  int value = 0;
  // `from_chars` stops at the first non-digit, so the end check refuses "1a". The size check
  // refuses "7" and "123".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.size() != 2 || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

} // namespace

std::string localDateText(Time epochMs)
{
  return dateText(localDateOf(epochMs));
}

std::string localTimeText(Time epochMs)
{
  const LocalClock clock = localClockOf(epochMs);
  char text[8];
  // `% 100` keeps each field to at most two digits, so "HH:MM" and its terminator fit in the
  // eight-byte buffer.
  std::snprintf(text, sizeof text, "%02d:%02d", clock.hour % 100, clock.minute % 100);
  return text;
}

std::optional<Time> parseLocalDateTime(std::string_view date, std::string_view time)
{
  const auto day = parseLocalDate(date);
  // The time must be exactly five characters with the colon at index 2: "09:05" passes, "9:05"
  // does not.
  if (!day || time.size() != 5 || time[2] != ':')
    return std::nullopt;
  const auto hour = twoDigits(time.substr(0, 2));
  const auto minute = twoDigits(time.substr(3, 2));
  // Hours and minutes are range-checked here: "24:00" parses as hour 24 and is refused.
  if (!hour || !minute || *hour > 23 || *minute > 59)
    return std::nullopt;
  return localInstant(*day, *hour, *minute);
}

} // namespace tallyhour
