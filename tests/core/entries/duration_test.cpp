#include "core/entries/duration.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallyhour {
namespace {

constexpr Time minute = 60'000;

TEST(Durations, TypedTextsGiveWholeMinutes)
{
  struct Case {
    std::string text;
    std::optional<Time> expected;
  };
  const Case cases[] = {
      {"1:30", 90 * minute},
      {"1,5", 90 * minute},
      {"1.5", 90 * minute},
      {"90", 90 * minute},
      {"1h 30m", 90 * minute},
      {"1H30M", 90 * minute},
      {"2h", 120 * minute},
      {"45m", 45 * minute},
      {"1,5h", 90 * minute},
      {"  2 : 05  ", 125 * minute},
      {"0:45", 45 * minute},
      {",25", 15 * minute},
      {"0.01", 1 * minute},   // 36 s round up to a minute
      {"1.2m", 1 * minute},   // minutes round to whole ones
      {"0:00", std::nullopt}, // zero
      {"1:60", std::nullopt}, // minutes past 59
      {"abc", std::nullopt},
      {"1h 30x", std::nullopt},
      {"h", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"0.001", std::nullopt}, // rounds to zero minutes
      {"1:30:00", std::nullopt},
      {"1.5.5", std::nullopt},
      {std::string(400, '9'), std::nullopt}, // beyond any number a duration holds
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseDuration(c.text), c.expected) << '"' << c.text << '"';
}

} // namespace
} // namespace tallyhour
