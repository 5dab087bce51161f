/*
 * Checks how CalendarDays splits time into local days, how layoutDaySegments cuts intervals at
 * midnights and spreads overlapping segments over lanes, and how dayTotals sums segments per day.
 * Each segment is read back as one line of text giving its day column, local times, continuation
 * marks and lane over lane count. The summer-time cases rely on the Berlin zone fixture, where a
 * day can last 23 or 25 hours. dayLoad is tested on its own, without the fixture.
 */
#include "calendar_test_support.hpp"

#include "core/calendar/day_layout.hpp"
#include "core/calendar/day_load.hpp"
#include "time_units.hpp"

namespace tallyhour {
namespace {

using testing::at;
using testing::clockText;
using DayLayout = testing::BerlinTime;

using testing::hour;
using testing::minute;

// The end is the start plus real milliseconds, so across a clock change it reads a different local
// hour than adding the hours on the clock would.
CalendarInterval lasting(const std::string& start, Time durationMs)
{
  return {at(start), at(start) + durationMs};
}

// "2 22:00-24:00 >" : the day column, local times (24:00 for a segment that ends at midnight), and
// the marks for continuing before (<) or after (>).
std::string describe(const CalendarDays& days, const DaySegment& segment)
{
  // clockText would print a day's end as 00:00, so an end equal to dayEnd is written 24:00 to keep
  // it visibly on its own day.
  const std::string end = segment.end == days.dayEnd(segment.day) ? "24:00" : clockText(segment.end);
  return std::string(segment.continuesBefore ? "< " : "") + std::to_string(segment.day) + " " +
         clockText(segment.start) + "-" + end + (segment.continuesAfter ? " >" : "") + " lane " +
         std::to_string(segment.lane) + "/" + std::to_string(segment.lanes);
}

std::vector<std::string> describe(const CalendarDays& days, const std::vector<DaySegment>& segments)
{
  std::vector<std::string> result;
  for (const DaySegment& segment : segments)
    result.push_back(describe(days, segment));
  return result;
}

TEST_F(DayLayout, AnEntryAcrossMidnightIsTwoSegmentsOfItsStartDayAndTheNext)
{
  const CalendarDays week(LocalDate{2026, 3, 2}, 7);
  const std::vector<CalendarInterval> items{lasting("2026-03-04 22:00", 4 * hour)};
  const auto segments = layoutDaySegments(week, items);
  EXPECT_EQ(describe(week, segments),
            (std::vector<std::string>{"2 22:00-24:00 > lane 0/1", "< 3 00:00-02:00 lane 0/1"}));
  // The four hours from Wednesday 22:00 split into two for column 2 and two for column 3; the
  // other days get nothing.
  EXPECT_EQ(dayTotals(week, segments), (std::vector<Time>{0, 0, 2 * hour, 2 * hour, 0, 0, 0}));
  // The days before and after the shown ones cut what reaches into them.
  const CalendarDays day(LocalDate{2026, 3, 5}, 1);
  // Shown alone, Thursday keeps only the two hours after its midnight, marked as continuing from
  // before.
  EXPECT_EQ(describe(day, layoutDaySegments(day, items)),
            (std::vector<std::string>{"< 0 00:00-02:00 lane 0/1"}));
  // The entry ends at 02:00 on the 5th, so the 6th receives no segment at all.
  EXPECT_TRUE(layoutDaySegments(CalendarDays(LocalDate{2026, 3, 6}, 1), items).empty());
}

TEST_F(DayLayout, OverlappingSegmentsShareTheirClustersLanes)
{
  const CalendarDays day(LocalDate{2026, 3, 3}, 1);
  struct Case {
    const char* name;
    std::vector<CalendarInterval> items;
    std::vector<std::string> expected;
  };
  // Segments are taken by start, then end, and each gets the lowest lane free at its start. A lane
  // frees up once its segment ends at or before that start, so 10:00–10:30 reuses lane 0 freed at
  // 10:00. The lane count belongs to the whole chain of overlaps, which is why 10:30–11:30 shows
  // 0/3 though it meets only 09:00–11:00. A zero-length item yields no segment.
  const std::vector<Case> cases{
      {"the third takes lane 0 again",
       {lasting("2026-03-03 10:00", 30 * minute), lasting("2026-03-03 09:00", hour),
        lasting("2026-03-03 09:30", 90 * minute)},
       {"0 09:00-10:00 lane 0/2", "0 09:30-11:00 lane 1/2", "0 10:00-10:30 lane 0/2"}},
      {"touching segments are separate clusters",
       {lasting("2026-03-03 09:00", hour), lasting("2026-03-03 10:00", hour)},
       {"0 09:00-10:00 lane 0/1", "0 10:00-11:00 lane 0/1"}},
      {"a chain is one cluster; a later segment starts a new one",
       {lasting("2026-03-03 08:00", 2 * hour), lasting("2026-03-03 09:00", 2 * hour),
        lasting("2026-03-03 10:30", hour), lasting("2026-03-03 09:15", 30 * minute),
        lasting("2026-03-03 14:00", hour)},
       {"0 08:00-10:00 lane 0/3", "0 09:00-11:00 lane 1/3", "0 09:15-09:45 lane 2/3",
        "0 10:30-11:30 lane 0/3", "0 14:00-15:00 lane 0/1"}},
      {"equal starts sort by end",
       {lasting("2026-03-03 09:00", 2 * hour), lasting("2026-03-03 09:00", hour)},
       {"0 09:00-10:00 lane 0/2", "0 09:00-11:00 lane 1/2"}},
      {"nothing long is drawn", {lasting("2026-03-03 09:00", 0)}, {}},
  };
  for (const Case& test : cases)
    EXPECT_EQ(describe(day, layoutDaySegments(day, test.items)), test.expected) << test.name;
}

TEST_F(DayLayout, AWeekAcrossASummerTimeChangeHasTheRightHoursPerDay)
{
  struct Case {
    LocalDate monday;
    const char* nightStart;
    Time nightMs;
    Time sundayLength;
    Time saturdayNight;
    Time sundayMorning;
  };
  // Saturday 22:00 to Sunday 06:00 on the clocks: seven hours in spring, nine in autumn.
  const std::vector<Case> cases{
      {{2026, 3, 23}, "2026-03-28 22:00", 7 * hour, 23 * hour, 2 * hour, 5 * hour},
      {{2026, 10, 19}, "2026-10-24 22:00", 9 * hour, 25 * hour, 2 * hour, 7 * hour}};
  for (const Case& test : cases) {
    const CalendarDays week(test.monday, 7);
    std::vector<CalendarInterval> items;
    // Each day gets 08:00–17:00 on the clock, nine hours even on the Sunday of the change, because
    // the jump happens before 08:00.
    for (int day = 0; day < 7; ++day) {
      const LocalDate date = addDays(test.monday, day);
      items.push_back({localInstant(date, 8, 0), localInstant(date, 17, 0)});
    }
    // In spring 22:00 plus seven real hours reads 06:00 because an hour is skipped, giving
    // Saturday 2 hours and the 23-hour Sunday 5. In autumn an hour repeats, so nine hours give 2
    // and 7 on a 25-hour Sunday.
    items.push_back({at(test.nightStart), at(test.nightStart) + test.nightMs});
    EXPECT_EQ(week.dayEnd(6) - week.dayStart(6), test.sundayLength);
    // Confirms the chosen real length lands on 06:00 local time in both seasons.
    EXPECT_EQ(localClockOf(items.back().end).hour, 6);
    const std::vector<Time> totals = dayTotals(week, layoutDaySegments(week, items));
    const std::vector<Time> expected{9 * hour,
                                     9 * hour,
                                     9 * hour,
                                     9 * hour,
                                     9 * hour,
                                     9 * hour + test.saturdayNight,
                                     9 * hour + test.sundayMorning};
    EXPECT_EQ(totals, expected) << dateText(test.monday);
  }
}

TEST_F(DayLayout, TheDaysOfAYearEndAtTheirOwnMidnights)
{
  // Both summer-time changes fall inside: each day's bounds are its own local midnights.
  const CalendarDays year(LocalDate{2026, 1, 1}, 365);
  for (int day = 0; day <= 365; ++day) {
    const Time expected = localMidnight(addDays(LocalDate{2026, 1, 1}, day));
    // For index 365 the last day's end is compared with the following midnight, so all 366
    // boundaries are checked.
    const Time actual = day < 365 ? year.dayStart(day) : year.dayEnd(364);
    ASSERT_EQ(actual, expected) << dateText(addDays(LocalDate{2026, 1, 1}, day));
  }
  EXPECT_EQ(year.dayOf(at("2026-10-25 12:00")), daysBetween({2026, 1, 1}, {2026, 10, 25}));
  // dayOf does not clamp: an instant just before from() is day −1, and to() itself is day 365, one
  // past the last day.
  EXPECT_EQ(year.dayOf(year.from() - 1), -1);
  EXPECT_EQ(year.dayOf(year.to()), 365);
}

TEST_F(DayLayout, IsoWeeksAndMondays)
{
  struct Case {
    LocalDate date;
    IsoWeek week;
  };
  // ISO 8601 weeks start on Monday, and week 1 holds the year's first Thursday. 2026-01-01 is a
  // Thursday, so Monday 2025-12-29 is already in 2026's week 1. Friday 2027-01-01 still falls in
  // 2026's week 53.
  const std::vector<Case> cases{{{2026, 1, 1}, {2026, 1}},   {{2025, 12, 29}, {2026, 1}},
                                {{2027, 1, 1}, {2026, 53}},  {{2027, 1, 4}, {2027, 1}},
                                {{2026, 3, 25}, {2026, 13}}, {{2021, 1, 3}, {2020, 53}},
                                {{2024, 12, 30}, {2025, 1}}, {{2026, 12, 31}, {2026, 53}}};
  for (const Case& test : cases)
    EXPECT_EQ(isoWeekOf(test.date), test.week) << dateText(test.date);
  // 2026-03-01 is a Sunday, so its Monday lies six days earlier, while a Monday maps to itself.
  EXPECT_EQ(mondayOf(LocalDate{2026, 3, 1}), (LocalDate{2026, 2, 23}));
  EXPECT_EQ(mondayOf(LocalDate{2026, 3, 2}), (LocalDate{2026, 3, 2}));
}

TEST(DayLoadTest, LoadAgainstTheWorkday)
{
  struct Case {
    Time tracked;
    int start;
    int end;
    DayLoad expected;
  };
  // The workday 480–1020 is 540 minutes, so 555 tracked minutes give a load of 555/540, a
  // utilisation of 103 percent and the overfull flag, while strength stays at 100. The strengths
  // 18, 59 and 100 at loads 0, 0.5 and 1 fit 18 + 82 × load, capped at 100.
  const std::vector<Case> cases{
      {9 * hour, 480, 1020, {1.0, 100, 100, false}},
      {9 * hour + 15 * minute, 480, 1020, {555.0 / 540, 100, 103, true}},
      {0, 480, 1020, {0, 18, 0, false}},
      {270 * minute, 480, 1020, {0.5, 59, 50, false}},
      // A workday shorter than 15 minutes counts as 15.
      {15 * minute, 600, 600, {1.0, 100, 100, false}},
  };
  for (const Case& test : cases) {
    const DayLoad load = dayLoad(test.tracked, test.start, test.end);
    EXPECT_DOUBLE_EQ(load.load, test.expected.load) << test.tracked;
    EXPECT_EQ(load.strengthPercent, test.expected.strengthPercent) << test.tracked;
    EXPECT_EQ(load.utilizationPercent, test.expected.utilizationPercent) << test.tracked;
    EXPECT_EQ(load.overfull, test.expected.overfull) << test.tracked;
  }
}

} // namespace
} // namespace tallyhour
