/*
 * Checks the locale formatting helpers for numbers, money, decimal hours, dates, times and
 * durations. English follows en-US conventions, while the other languages tested use German-style
 * grouping and decimal marks. The date tests set the process time zone through TZ, and the fixture
 * restores the previous value after each test.
 */
#include "core/i18n/format.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tallyhour {
namespace {

// Expected between the amount and the currency symbol where the symbol follows the number.
const std::string nbsp = "\u00a0";

TEST(FormatNumber, FollowsEnUsInEnglishAndDeDeOtherwise)
{
  struct Case {
    Language language;
    double value;
    int minDigits;
    int maxDigits;
    std::string expected;
  };
  const Case cases[] = {
      {Language::de, 1234.5, 0, 2, "1.234,5"}, {Language::en, 1234.5, 0, 2, "1,234.5"},
      {Language::fr, 1234.5, 0, 2, "1.234,5"}, {Language::en, 1234.5, 2, 2, "1,234.50"},
      {Language::en, 0.125, 0, 2, "0.13"}, // halves round up, not to even
      {Language::de, -2.5, 0, 0, "-3"},    // and away from zero
      {Language::en, 1.5, 3, 1, "1.500"},  // a maximum below the minimum is raised to it
      {Language::de, 7, -4, 0, "7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatNumber(c.language, c.value, c.minDigits, c.maxDigits), c.expected)
        << languageCode(c.language) << " " << c.value;
}

TEST(FormatMoney, PlacesTheSymbolByLocale)
{
  struct Case {
    Language language;
    double amount;
    Currency currency;
    std::string expected;
  };
  const Case cases[] = {
      {Language::de, 1234.5, Currency::EUR, "1.234,50" + nbsp + "€"},
      {Language::de, 1234.5, Currency::USD, "1.234,50" + nbsp + "$"},
      {Language::en, 1234.5, Currency::EUR, "€1,234.50"},
      {Language::en, 1234.5, Currency::USD, "$1,234.50"},
      {Language::it, 0.005, Currency::EUR, "0,01" + nbsp + "€"},
      {Language::en, -5, Currency::USD, "-$5.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatMoney(c.language, c.amount, c.currency), c.expected)
        << languageCode(c.language) << " " << c.amount;
}

// Hours are milliseconds divided by 3,600,000, shown with two decimals. 5,400,000 ms gives 1.5 h,
// and 4,512,345,678 ms gives 1253.429… h, which rounds to 1253.43.
TEST(FormatHours, ShowsDecimalHoursWithTwoDigits)
{
  EXPECT_EQ(formatHours(Language::de, 5'400'000), "1,50");
  EXPECT_EQ(formatHours(Language::en, 5'400'000), "1.50");
  EXPECT_EQ(formatHours(Language::nl, 0), "0,00");
  EXPECT_EQ(formatHours(Language::en, 4'512'345'678), "1,253.43");
  EXPECT_EQ(formatHours(Language::es, 4'512'345'678), "1.253,43");
}

// The local day depends on the process time zone. Each test sets TZ and calls tzset() so the C
// library rereads it; formatDateMedium takes the day from the C library for exactly this reason
// (ICU detects its default zone once and would keep the first one it saw).
class FormatDate : public ::testing::Test {
protected:
  // Remembers any TZ already set so that TearDown can put it back.
  void SetUp() override
  {
    if (const char* tz = std::getenv("TZ"))
      saved_ = tz;
  }
  void TearDown() override
  {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    // Rereads the restored zone so later tests do not inherit Berlin or New York.
    tzset();
  }
  static void useZone(const char* zone)
  {
    setenv("TZ", zone, 1);
    tzset();
  }

private:
  std::optional<std::string> saved_;
};

TEST_F(FormatDate, UsesTheLocalDayInMediumLength)
{
  useZone("Europe/Berlin");
  struct Case {
    Language language;
    std::int64_t epochMs;
    const char* expected;
  };
  const std::int64_t beforeMidnightUtc = 1'773'271'800'000; // 2026-03-11 23:30 UTC, 00:30 in Berlin
  const std::int64_t summerNight = 1'785'537'000'000;       // 2026-07-31 22:30 UTC, 00:30 in Berlin
  const Case cases[] = {
      {Language::de, beforeMidnightUtc, "12.03.2026"}, {Language::en, beforeMidnightUtc, "Mar 12, 2026"},
      {Language::es, beforeMidnightUtc, "12.03.2026"}, {Language::de, summerNight, "01.08.2026"},
      {Language::en, summerNight, "Aug 1, 2026"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatDateMedium(c.language, c.epochMs), c.expected)
        << languageCode(c.language) << " " << c.epochMs;
}

// Each zone set after formatDateMedium has already been used must still take effect on the next
// call.
TEST_F(FormatDate, FollowsAZoneChangeMadeAfterTheFirstUse)
{
  const std::int64_t earlyUtc = 1'773'284'400'000; // 2026-03-12 03:00 UTC
  useZone("Europe/Berlin");
  EXPECT_EQ(formatDateMedium(Language::en, earlyUtc), "Mar 12, 2026");
  useZone("America/New_York");
  EXPECT_EQ(formatDateMedium(Language::en, earlyUtc), "Mar 11, 2026");
  useZone("EST5EDT,M3.2.0,M11.1.0"); // a POSIX rule rather than a zone name
  EXPECT_EQ(formatDateMedium(Language::de, earlyUtc), "11.03.2026");
}

TEST_F(FormatDate, DayMonthAndShortTimeShowTheLocalWallClock)
{
  useZone("Europe/Berlin");
  const std::int64_t beforeMidnightUtc = 1'773'271'800'000; // 2026-03-11 23:30 UTC, 00:30 in Berlin
  const std::int64_t summerAfternoon = 1'785'503'100'000;   // 2026-07-31 13:05 UTC, 15:05 in Berlin
  EXPECT_EQ(formatDayMonth(Language::de, beforeMidnightUtc), "12. März");
  EXPECT_EQ(formatDayMonth(Language::en, beforeMidnightUtc), "Mar 12");
  EXPECT_EQ(formatTimeShort(Language::de, beforeMidnightUtc), "00:30");
  // English short times put a narrow no-break space before AM or PM.
  EXPECT_EQ(formatTimeShort(Language::en, beforeMidnightUtc), "12:30\u202fAM");
  EXPECT_EQ(formatTimeShort(Language::nl, summerAfternoon), "15:05");
  EXPECT_EQ(formatTimeShort(Language::en, summerAfternoon), "3:05\u202fPM");
  useZone("America/New_York");
  EXPECT_EQ(formatDayMonth(Language::en, beforeMidnightUtc), "Mar 11");
  EXPECT_EQ(formatTimeShort(Language::de, beforeMidnightUtc), "19:30");
}

// Rounds to whole minutes, halves up, and returns an empty string below half a minute. It shows
// H:MM only when both parts are non-zero. For example, 89m30s rounds to 90 minutes, shown as 1:30,
// while 119m40s rounds to 120 minutes, an exact two hours, shown as 120.
TEST(FormatDuration, HoursAndMinutesOnlyWhenBothAreNonZero)
{
  struct Case {
    std::int64_t ms;
    const char* expected;
  };
  constexpr std::int64_t minute = 60'000;
  const Case cases[] = {
      {0, ""},
      {-5 * minute, ""},
      {29'999, ""},
      {30'000, "1"},
      {45 * minute, "45"},
      {60 * minute, "60"},
      {120 * minute, "120"},
      {150 * minute, "2:30"},
      {61 * minute, "1:01"},
      {605 * minute, "10:05"},
      {89 * minute + 30'000, "1:30"},
      {119 * minute + 40'000, "120"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatDuration(c.ms), c.expected) << c.ms;
}

} // namespace
} // namespace tallyhour
