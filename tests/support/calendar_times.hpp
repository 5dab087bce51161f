#pragma once

#include "core/model/model.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace tallyhour::testing {

// An instant written as UTC, "2026-03-29T01:30Z" or "2026-03-29" (midnight UTC).
inline Time utc(std::string_view text)
{
  std::tm parts{};
  int hour = 0;
  int minute = 0;
  const std::string copy(text);
  if (std::sscanf(copy.c_str(), "%d-%d-%dT%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &hour,
                  &minute) < 3)
    ADD_FAILURE() << "not a UTC time: " << text;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  return static_cast<Time>(timegm(&parts)) * 1000;
}

// The instant as "YYYY-MM-DDTHH:MMZ", for readable comparisons.
inline std::string utcText(Time instant)
{
  const std::time_t seconds = instant / 1000;
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%MZ", &parts);
  return text;
}

// Runs a test in the machine zone it names and puts the previous one back.
class ZoneScope {
public:
  explicit ZoneScope(const char* zone)
  {
    if (const char* previous = std::getenv("TZ"))
      previous_ = previous;
    setenv("TZ", zone, 1);
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;
  ~ZoneScope()
  {
    if (previous_.empty())
      unsetenv("TZ");
    else
      setenv("TZ", previous_.c_str(), 1);
    tzset();
  }

private:
  std::string previous_;
};

} // namespace tallyhour::testing
