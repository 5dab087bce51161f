/*
 * Tests periodRange, which turns a period kind and a moment into a half-open TimeRange of local
 * calendar days, here in Berlin through the BerlinTime fixture and the at() helper. The cases
 * cover days of 23 and 25 hours at the clock changes, Monday-based weeks across a year end,
 * months, quarters, years, the unbounded all period and custom spans of days. The last test checks
 * that every kind's name reads back to the kind.
 */
#include "core/timesheet/period.hpp"

#include "../calendar/calendar_test_support.hpp"

#include <string>

namespace tallyhour {
namespace {

using testing::at;
using Periods = testing::BerlinTime;

// Callers dereference the result for the "from" day, so those texts must parse.
std::optional<LocalDate> periodDay(const char* text)
{
  return parseLocalDate(text);
}

TEST_F(Periods, CoverTheLocalCalendarSpanAroundNow)
{
  struct Case {
    PeriodKind kind;
    const char* now;
    const char* start;
    const char* end;
  };
  // Each range starts at local midnight and ends at the next period's start, so lengths vary: the
  // two "today" ranges span 23 and 25 hours.
  const Case cases[] = {
      {PeriodKind::today, "2026-03-29 15:00", "2026-03-29 00:00", "2026-03-30 00:00"}, // 23-hour day
      {PeriodKind::today, "2026-10-25 00:30", "2026-10-25 00:00", "2026-10-26 00:00"}, // 25-hour day
      {PeriodKind::week, "2026-03-29 23:59", "2026-03-23 00:00", "2026-03-30 00:00"},  // a Sunday
      {PeriodKind::week, "2026-03-30 00:00", "2026-03-30 00:00", "2026-04-06 00:00"},  // a Monday
      {PeriodKind::week, "2026-01-01 12:00", "2025-12-29 00:00", "2026-01-05 00:00"},  // across the year end
      {PeriodKind::month, "2026-12-31 23:00", "2026-12-01 00:00", "2027-01-01 00:00"},
      {PeriodKind::month, "2026-03-01 00:00", "2026-03-01 00:00", "2026-04-01 00:00"},
      {PeriodKind::quarter, "2026-12-01 10:00", "2026-10-01 00:00", "2027-01-01 00:00"},
      {PeriodKind::quarter, "2026-05-15 10:00", "2026-04-01 00:00", "2026-07-01 00:00"},
      {PeriodKind::year, "2026-06-01 10:00", "2026-01-01 00:00", "2027-01-01 00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.kind)) + " at " + c.now);
    EXPECT_EQ(periodRange(c.kind, at(c.now)), (TimeRange{at(c.start), at(c.end)}));
  }
  // The Sunday of the summer-time change has 23 hours.
  EXPECT_EQ(at("2026-03-30 00:00") - at("2026-03-29 00:00"), 23 * 3'600'000LL);
  // "all" has no bounds: it takes in time zero and a date far ahead.
  const TimeRange all = periodRange(PeriodKind::all, at("2026-06-01 10:00"));
  EXPECT_TRUE(all.contains(0));
  EXPECT_TRUE(all.contains(at("2099-01-01 00:00")));
}

TEST_F(Periods, ACustomPeriodRunsFromTheStartOfFromToTheEndOfTo)
{
  struct Case {
    std::optional<CustomDays> days;
    const char* start;
    const char* end;
  };
  // The end is midnight after the "to" day, so 2026-12-30 to 2027-01-02 covers four days.
  const Case cases[] = {
      {CustomDays{*periodDay("2026-12-30"), periodDay("2027-01-02")}, "2026-12-30 00:00", "2027-01-03 00:00"},
      {CustomDays{*periodDay("2026-03-28"), periodDay("2026-03-29")}, "2026-03-28 00:00", "2026-03-30 00:00"},
      {CustomDays{*periodDay("2026-05-10"), periodDay("2026-05-10")}, "2026-05-10 00:00", "2026-05-11 00:00"},
      // A "to" before "from", or none, gives just the "from" day.
      {CustomDays{*periodDay("2026-05-10"), periodDay("2026-05-01")}, "2026-05-10 00:00", "2026-05-11 00:00"},
      {CustomDays{*periodDay("2026-05-10"), std::nullopt}, "2026-05-10 00:00", "2026-05-11 00:00"},
      // Without days at all, today.
      {std::nullopt, "2026-06-01 00:00", "2026-06-02 00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // The moment only matters in the last case, where no days are given and today is used.
    EXPECT_EQ(periodRange(PeriodKind::custom, at("2026-06-01 10:00"), c.days),
              (TimeRange{at(c.start), at(c.end)}));
  }
  // An entry that crosses midnight belongs to the day it starts on.
  const TimeRange may10 =
      periodRange(PeriodKind::custom, 0, CustomDays{*periodDay("2026-05-10"), std::nullopt});
  EXPECT_TRUE(may10.contains(at("2026-05-10 23:00")));
  // The range ends at the next midnight and excludes it, so each entry falls into the one day it
  // starts on.
  EXPECT_FALSE(may10.contains(at("2026-05-11 00:00")));
}

TEST_F(Periods, NamesReadBackAndUnknownNamesAreRefused)
{
  for (PeriodKind kind : {PeriodKind::today, PeriodKind::week, PeriodKind::month, PeriodKind::quarter,
                          PeriodKind::year, PeriodKind::all, PeriodKind::custom})
    EXPECT_EQ(parsePeriodKind(name(kind)), kind);
  EXPECT_EQ(parsePeriodKind("fortnight"), std::nullopt);
}

} // namespace
} // namespace tallyhour
