#pragma once

// Local times for the git activity tests, written as "2026-03-10 09:40"; the tests run in Berlin
// time, so both summer-time change days can be shown.

#include "core/calendar/local_date.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace tallyhour::testing {

class BerlinTime : public ::testing::Test {
protected:
  void SetUp() override
  {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
};

// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" as a local instant; "24:00" is the next midnight.
inline Time localTime(const std::string& text)
{
  const auto date = parseLocalDate(text.substr(0, 10));
  if (!date)
    throw std::invalid_argument(text);
  const int hour = std::stoi(text.substr(11, 2));
  const int minute = std::stoi(text.substr(14, 2));
  const int second = text.size() > 16 ? std::stoi(text.substr(17, 2)) : 0;
  if (hour == 24)
    return localMidnight(addDays(*date, 1));
  return localInstant(*date, hour, minute, second);
}

// An instant as "YYYY-MM-DD HH:MM" in local time, for readable failures.
inline std::string localText(Time instant)
{
  const auto [date, clock] = localDateAndClockOf(instant);
  char text[32];
  std::snprintf(text, sizeof text, "%s %02d:%02d", dateText(date).c_str(), clock.hour, clock.minute);
  return text;
}

} // namespace tallyhour::testing
