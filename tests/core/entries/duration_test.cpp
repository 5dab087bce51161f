/*
 * Checks that parseDuration turns typed texts into a whole number of minutes. It reads
 * hours:minutes, decimal hours written with a point or a comma, bare whole minutes, and h/m units.
 * Zero, negative and malformed texts give nullopt, and so do numbers too large for a duration.
 * Texts tens of thousands of characters long must also parse.
 */
#include "core/entries/duration.hpp"
#include "time_units.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallyhour {
namespace {

using testing::minute;

TEST(Durations, TypedTextsGiveWholeMinutes)
{
  struct Case {
    std::string text;
    std::optional<Time> expected;
  };
  // "90" is minutes, but "1.5" and "1,5" are hours. Spaces may sit around units and the colon, but
  // hours must come before minutes, so "30m 1h" is refused. Leading zeros don't change a value:
  // 30,000 zeros and then "90" still give 90 minutes.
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
      {"1 h 30 m", 90 * minute},
      {"1h\t30m", 90 * minute},
      {"1.5h 30m", 120 * minute},
      {".5h", 30 * minute},
      {"1:5", 65 * minute},
      {"1 :30", 90 * minute},
      {"5 m", 5 * minute},
      {"1h30", std::nullopt},
      {"30m 1h", std::nullopt},
      {"1.h", std::nullopt},
      {".5.5h", std::nullopt},
      {"1hm", std::nullopt},
      {"m", std::nullopt},
      {":30", std::nullopt},
      {"1:", std::nullopt},
      {"1e3", std::nullopt},
      {"+5", std::nullopt},
      {"1,5.5", std::nullopt},
      // Pasted texts of any length are read without running out of stack.
      {std::string(30'000, '9'), std::nullopt},
      {std::string(30'000, '0') + "90", 90 * minute},
      {std::string(30'000, '0') + "1:30", 90 * minute},
      {"1" + std::string(30'000, ' ') + "h", 60 * minute},
      {std::string(30'000, '1') + "x", std::nullopt},
  };
  // A refused text must give nullopt, not a zero duration, and each failure prints the text in
  // quotes.
  for (const auto& c : cases)
    EXPECT_EQ(parseDuration(c.text), c.expected) << '"' << c.text << '"';
}

} // namespace
} // namespace tallyhour
