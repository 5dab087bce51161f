#pragma once

#include "core/calendar/local_date.hpp"
#include "core/calendar/occurrences.hpp"
#include "core/model/normalise.hpp"

#include "test_environment.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace tallyhour::testing {

// Calendar tests run in a zone with summer time and give the zone they found back afterwards.
class BerlinTime : public ::testing::Test {
protected:
  BerlinTime() { tzset(); }

private:
  // Destroyed last, after the zone variable is restored, so the C library rereads that one.
  struct Reread {
    ~Reread() { tzset(); }
  } reread_;
  ScopedEnv zone_{"TZ", std::string("Europe/Berlin")};
};

// The instant of a local "YYYY-MM-DD HH:MM".
inline Time at(const std::string& text)
{
  const auto date = parseLocalDate(text.substr(0, 10));
  EXPECT_TRUE(date.has_value()) << text;
  return localInstant(date.value_or(LocalDate{1970, 1, 1}), std::stoi(text.substr(11, 2)),
                      std::stoi(text.substr(14, 2)));
}

inline std::string clockText(Time instant)
{
  const LocalClock clock = localClockOf(instant);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", clock.hour, clock.minute);
  return buffer;
}

// "2026-03-02 12:00-13:00 lunch": the date the occurrence carries, its local times and its area.
inline std::string describe(const Occurrence& occurrence)
{
  return occurrence.date + " " + clockText(occurrence.start) + "-" + clockText(occurrence.end) + " " +
         occurrence.areaId;
}

inline std::vector<std::string> describe(const std::vector<Occurrence>& occurrences)
{
  std::vector<std::string> result;
  for (const auto& occurrence : occurrences)
    result.push_back(describe(occurrence));
  return result;
}

// An area with id `id` starting at local `start` ("YYYY-MM-DD HH:MM") for `minutes`, normalised as
// stored areas are; `extra` adds or overrides members (repeat, exceptions, locked, label).
inline BlockedArea area(const std::string& id, const std::string& start, int minutes,
                        Json extra = Json::object())
{
  Json value{{"id", id}, {"startTime", at(start)}, {"durationMs", static_cast<Time>(minutes) * 60'000}};
  value.update(extra);
  const auto normalised = normaliseBlockedArea(value);
  EXPECT_TRUE(normalised.has_value()) << value.dump();
  return normalised.value_or(BlockedArea{});
}

// Repeat rules of blocked areas.
inline const Json daily{{"repeat", {{"freq", "daily"}}}};
inline const Json weekdays{{"repeat", {{"freq", "weekdays"}}}};

inline Json weekly(std::vector<int> days, Json extra = Json::object())
{
  Json value{{"repeat", {{"freq", "weekly"}, {"weekdays", days}}}};
  value.update(extra);
  return value;
}

} // namespace tallyhour::testing
