/*
 * Pins down the calendar helpers under the BerlinTime fixture, so the clock changes asserted here
 * are Berlin's. parseLocalDate and dateText must round-trip every valid YYYY-MM-DD text and refuse
 * anything else. addDays, daysBetween and weekdayOf count civil days. localMidnight, localInstant,
 * localDateOf, minuteOfDay and localClockOf convert between instants in milliseconds and
 * wall-clock dates and times.
 */
#include "calendar_test_support.hpp"

namespace tallyhour {
namespace {

using LocalDates = testing::BerlinTime;

TEST(LocalDateText, AcceptsOnlyRealCalendarDays)
{
  struct Case {
    const char* text;
    std::optional<LocalDate> expected;
  };
  // Text must be a four-digit year, a two-digit month and a two-digit day joined by hyphens. A
  // one-digit month, a trailing space, slashes or a letter all fail, and an out-of-range month or
  // day is refused rather than rolled over.
  const Case cases[] = {
      {"2026-03-02", LocalDate{2026, 3, 2}},
      {"2024-02-29", LocalDate{2024, 2, 29}},
      {"2026-02-29", std::nullopt}, // not a leap year
      {"1900-02-29", std::nullopt}, // centuries are not, unless divisible by 400
      {"2000-02-29", LocalDate{2000, 2, 29}},
      {"0099-01-05", LocalDate{99, 1, 5}},
      {"2026-04-31", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-00-10", std::nullopt},
      {"2026-01-00", std::nullopt},
      {"2026-1-01", std::nullopt},
      {"2026-01-01 ", std::nullopt},
      {"2026/01/01", std::nullopt},
      {"20x6-01-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseLocalDate(c.text), c.expected) << c.text;
    if (c.expected) {
      // Only accepted dates are printed back, and the output must equal the input. So dateText
      // keeps zero padding: year 99 prints as 0099.
      EXPECT_EQ(dateText(*c.expected), c.text);
    }
  }
}

TEST(LocalDateArithmetic, CountsCivilDaysAcrossMonthsYearsAndLeapDays)
{
  EXPECT_EQ(addDays({2026, 2, 28}, 1), (LocalDate{2026, 3, 1}));
  EXPECT_EQ(addDays({2026, 4, 30}, 1), (LocalDate{2026, 5, 1}));
  EXPECT_EQ(addDays({2026, 4, 27}, 1), (LocalDate{2026, 4, 28}));
  EXPECT_EQ(addDays({2024, 2, 28}, 1), (LocalDate{2024, 2, 29}));
  EXPECT_EQ(addDays({2026, 12, 31}, 1), (LocalDate{2027, 1, 1}));
  EXPECT_EQ(addDays({2026, 1, 1}, -1), (LocalDate{2025, 12, 31}));
  EXPECT_EQ(daysBetween({2026, 3, 2}, {2026, 3, 3}), 1);
  EXPECT_EQ(daysBetween({2026, 3, 3}, {2026, 3, 2}), -1);
  // 2026 and 2027 are both common years, so two years span 365 + 365 = 730 days.
  EXPECT_EQ(daysBetween({2026, 1, 1}, {2028, 1, 1}), 730);
  // Weekdays count from 0 for Monday to 6 for Sunday.
  EXPECT_EQ(weekdayOf({2026, 3, 2}), 0); // Monday
  EXPECT_EQ(weekdayOf({2026, 3, 8}), 6); // Sunday
  EXPECT_EQ(weekdayOf({2026, 1, 1}), 3); // Thursday
  EXPECT_LT((LocalDate{2026, 3, 2}), (LocalDate{2026, 3, 10}));
  EXPECT_LT((LocalDate{2026, 2, 28}), (LocalDate{2026, 3, 1}));
}

TEST_F(LocalDates, WallClockTimesSurviveTheSummerTimeChanges)
{
  // Clocks go forward on 2026-03-29 and back on 2026-10-25: those days have 23 and 25 hours.
  constexpr Time hour = 3'600'000;
  EXPECT_EQ(localMidnight({2026, 3, 30}) - localMidnight({2026, 3, 29}), 23 * hour);
  EXPECT_EQ(localMidnight({2026, 10, 26}) - localMidnight({2026, 10, 25}), 25 * hour);
  // From Saturday noon to Monday noon crosses the 23-hour Sunday, giving 24 + 23 = 47 hours.
  EXPECT_EQ(localInstant({2026, 3, 30}, 12, 0) - localInstant({2026, 3, 28}, 12, 0), 47 * hour);
  for (const LocalDate day : {LocalDate{2026, 3, 29}, LocalDate{2026, 10, 25}}) {
    const Time noon = localInstant(day, 12, 0);
    EXPECT_EQ(localDateOf(noon), day);
    // Noon is 720 minutes into the day by the wall clock, even on days of 23 or 25 hours.
    EXPECT_EQ(minuteOfDay(noon), 720);
    EXPECT_EQ(minuteOfDay(localMidnight(day)), 0);
  }
  // The last millisecond of a day still belongs to it.
  EXPECT_EQ(localDateOf(localMidnight({2026, 3, 30}) - 1), (LocalDate{2026, 3, 29}));
  EXPECT_EQ(minuteOfDay(localMidnight({2026, 3, 30}) - 1), 1439);
  // localInstant also takes seconds and milliseconds, and localClockOf splits an instant back into
  // all four parts.
  const Time precise = localInstant({2026, 7, 1}, 9, 5, 7, 250);
  const LocalClock clock = localClockOf(precise);
  EXPECT_EQ(clock.hour, 9);
  EXPECT_EQ(clock.minute, 5);
  EXPECT_EQ(clock.second, 7);
  EXPECT_EQ(clock.millisecond, 250);
  EXPECT_EQ(localDateOf(0), (LocalDate{1970, 1, 1}));
  EXPECT_EQ(localDateOf(-1), (LocalDate{1970, 1, 1})); // 00:59:59.999 in Berlin
}

} // namespace
} // namespace tallyhour
