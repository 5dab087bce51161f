#include "core/views/local_time_fields.hpp"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace tallyhour {
namespace {

std::tm localParts(Time epochMs)
{
  // Floor division: instants before 1970 belong to the second they started in.
  const std::time_t seconds = static_cast<std::time_t>(epochMs >= 0 ? epochMs / 1000 : (epochMs - 999) / 1000);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return parts;
}

// Digits only, exactly `width` of them.
std::optional<int> number(std::string_view text, std::size_t width)
{
  if (text.size() != width)
    return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

} // namespace

std::string localDateText(Time epochMs)
{
  const std::tm parts = localParts(epochMs);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  return text;
}

std::string localTimeText(Time epochMs)
{
  const std::tm parts = localParts(epochMs);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", parts.tm_hour, parts.tm_min);
  return text;
}

std::optional<Time> parseLocalDateTime(std::string_view date, std::string_view time)
{
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' || time.size() != 5 || time[2] != ':')
    return std::nullopt;
  const auto year = number(date.substr(0, 4), 4);
  const auto month = number(date.substr(5, 2), 2);
  const auto day = number(date.substr(8, 2), 2);
  const auto hour = number(time.substr(0, 2), 2);
  const auto minute = number(time.substr(3, 2), 2);
  if (!year || !month || !day || !hour || !minute || *hour > 23 || *minute > 59)
    return std::nullopt;
  std::tm parts{};
  parts.tm_year = *year - 1900;
  parts.tm_mon = *month - 1;
  parts.tm_mday = *day;
  parts.tm_hour = *hour;
  parts.tm_min = *minute;
  parts.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&parts);
  // mktime rolls 2026-02-30 over into March: a date that comes back different did not exist.
  if (seconds == static_cast<std::time_t>(-1) || parts.tm_mday != *day || parts.tm_mon != *month - 1)
    return std::nullopt;
  return static_cast<Time>(seconds) * 1000;
}

} // namespace tallyhour
