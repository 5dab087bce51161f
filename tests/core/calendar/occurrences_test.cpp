/*
 * Checks how blocked areas, one-off or repeating, become concrete occurrences inside a time
 * window, under the BerlinTime fixture. The helper area builds an area from a name, a local start,
 * a length in minutes and extra members. at turns local text into an instant, and describe prints
 * an occurrence as its start date, wall-clock start-end and name. occurrencesIn lists the
 * occurrences overlapping a window, sorted by start. firstOverlap returns the earliest one
 * overlapping an interval, and firstStartingBetween the earliest one starting strictly inside it.
 */
#include "calendar_test_support.hpp"

#include "core/i18n/i18n.hpp"

namespace tallyhour {
namespace {

using testing::area;
using testing::at;
using testing::describe;
using Occurrences = testing::BerlinTime;

using testing::daily;
using testing::weekdays;
using testing::weekly;

// 2026-03-02 is a Monday.
TEST_F(Occurrences, OfEachKindOfAreaWithinAWindow)
{
  // Each case gives its areas, a window as local text, and the described occurrences expected in
  // that order.
  struct Case {
    const char* name;
    BlockedAreaList areas;
    std::string from;
    std::string to;
    std::vector<std::string> expected;
  };
  // Windows are half-open: an area that only touches the window at either end is left out, while
  // one overlapping minute lists it. An occurrence is dated by its own start, so the 23:00 night
  // area shows as 2026-03-02 even in a window on the 3rd. In weekly, {0, 2} means Monday and
  // Wednesday. until includes its own day, exceptions drop whole days, and empty or reversed
  // windows yield nothing.
  const Case cases[] = {
      {"a single area inside the window",
       {area("one", "2026-03-02 12:00", 60)},
       "2026-03-02 00:00",
       "2026-03-03 00:00",
       {"2026-03-02 12:00-13:00 one"}},
      {"a window that ends where the area starts",
       {area("one", "2026-03-02 12:00", 60)},
       "2026-03-02 00:00",
       "2026-03-02 12:00",
       {}},
      {"a window that starts where the area ends",
       {area("one", "2026-03-02 12:00", 60)},
       "2026-03-02 13:00",
       "2026-03-03 00:00",
       {}},
      {"a window that takes the area's last minute",
       {area("one", "2026-03-02 12:00", 60)},
       "2026-03-02 12:59",
       "2026-03-02 13:30",
       {"2026-03-02 12:00-13:00 one"}},
      {"a single area from the evening before, dated by its own start",
       {area("night", "2026-03-02 23:00", 120)},
       "2026-03-03 00:00",
       "2026-03-04 00:00",
       {"2026-03-02 23:00-01:00 night"}},
      {"a daily series",
       {area("lunch", "2026-03-02 12:00", 60, daily)},
       "2026-03-01 00:00",
       "2026-03-05 00:00",
       {"2026-03-02 12:00-13:00 lunch", "2026-03-03 12:00-13:00 lunch", "2026-03-04 12:00-13:00 lunch"}},
      {"a daily series whose evening occurrence runs into the window",
       {area("late", "2026-03-02 23:00", 120, daily)},
       "2026-03-04 00:00",
       "2026-03-04 23:00",
       {"2026-03-03 23:00-01:00 late"}},
      {"weekdays skip the weekend",
       {area("standup", "2026-03-02 09:00", 15, weekdays)},
       "2026-03-06 00:00",
       "2026-03-10 00:00",
       {"2026-03-06 09:00-09:15 standup", "2026-03-09 09:00-09:15 standup"}},
      {"weekly on Monday and Wednesday",
       {area("gym", "2026-03-02 18:00", 90, weekly({0, 2}))},
       "2026-03-02 00:00",
       "2026-03-16 00:00",
       {"2026-03-02 18:00-19:30 gym", "2026-03-04 18:00-19:30 gym", "2026-03-09 18:00-19:30 gym",
        "2026-03-11 18:00-19:30 gym"}},
      {"weekly on a day before the first start does not occur before it",
       {area("gym", "2026-03-04 18:00", 60, weekly({0, 2}))},
       "2026-03-02 00:00",
       "2026-03-10 00:00",
       {"2026-03-04 18:00-19:00 gym", "2026-03-09 18:00-19:00 gym"}},
      {"until is the last day",
       {area("lunch", "2026-03-02 12:00", 60, {{"repeat", {{"freq", "daily"}, {"until", "2026-03-03"}}}})},
       "2026-03-01 00:00",
       "2026-03-10 00:00",
       {"2026-03-02 12:00-13:00 lunch", "2026-03-03 12:00-13:00 lunch"}},
      {"exceptions leave days out",
       {area("lunch", "2026-03-02 12:00", 60,
             {{"repeat", {{"freq", "daily"}}}, {"exceptions", {"2026-03-03", "2026-03-05"}}})},
       "2026-03-02 00:00",
       "2026-03-06 00:00",
       {"2026-03-02 12:00-13:00 lunch", "2026-03-04 12:00-13:00 lunch"}},
      {"a window years after the series began",
       {area("lunch", "2019-01-07 12:00", 60, weekdays)},
       "2026-03-06 12:30",
       "2026-03-09 12:30",
       {"2026-03-06 12:00-13:00 lunch", "2026-03-09 12:00-13:00 lunch"}},
      {"several areas sorted by start",
       {area("b", "2026-03-02 14:00", 30, daily), area("a", "2026-03-02 09:00", 30),
        area("c", "2026-03-03 08:00", 30)},
       "2026-03-02 00:00",
       "2026-03-04 00:00",
       {"2026-03-02 09:00-09:30 a", "2026-03-02 14:00-14:30 b", "2026-03-03 08:00-08:30 c",
        "2026-03-03 14:00-14:30 b"}},
      {"an empty window",
       {area("lunch", "2026-03-02 12:00", 60, daily)},
       "2026-03-03 12:30",
       "2026-03-03 12:30",
       {}},
      {"a reversed window",
       {area("lunch", "2026-03-02 12:00", 60, daily)},
       "2026-03-04 00:00",
       "2026-03-03 00:00",
       {}},
  };
  // Both window bounds go through at, so from and to are Berlin wall-clock times.
  for (const Case& c : cases)
    EXPECT_EQ(describe(occurrencesIn(c.areas, at(c.from), at(c.to))), c.expected) << c.name;
}

TEST_F(Occurrences, CarryTheAreasLabelLockAndKind)
{
  // The fourth argument of area adds members. repeat makes lunch a daily series that also carries
  // a label, and locked marks the doctor's one-off.
  const BlockedAreaList list{
      area("lunch", "2026-03-02 12:00", 60, {{"repeat", {{"freq", "daily"}}}, {"label", "Lunch"}}),
      area("doctor", "2026-03-02 15:00", 60, {{"locked", true}})};
  const auto found = occurrencesIn(list, at("2026-03-02 00:00"), at("2026-03-03 00:00"));
  ASSERT_EQ(found.size(), 2U);
  // The fields are, in order: area name, local date of the start, start, end, locked, label, and a
  // flag that is true for the repeating lunch and false for the one-off doctor. An unset label
  // stays empty.
  EXPECT_EQ(found[0], (Occurrence{"lunch", "2026-03-02", at("2026-03-02 12:00"), at("2026-03-02 13:00"),
                                  false, "Lunch", true}));
  EXPECT_EQ(found[1], (Occurrence{"doctor", "2026-03-02", at("2026-03-02 15:00"), at("2026-03-02 16:00"),
                                  true, "", false}));
}

TEST_F(Occurrences, StayAtTheirWallClockTimeAcrossSummerTimeChanges)
{
  // Two daily series start before the spring change, one at noon and one at 02:30, an hour that is
  // skipped on 2026-03-29.
  const BlockedAreaList march{area("noon", "2026-03-27 12:00", 60, daily),
                              area("early", "2026-03-27 02:30", 30, daily)};
  // On 03-29 the 02:30 occurrence moves to 03:30 and keeps its 30 minutes. The next day it is back
  // at 02:30.
  EXPECT_EQ(describe(occurrencesIn(march, at("2026-03-28 00:00"), at("2026-03-31 00:00"))),
            (std::vector<std::string>{"2026-03-28 02:30-03:00 early", "2026-03-28 12:00-13:00 noon",
                                      // 02:30 does not exist on the night clocks go forward.
                                      "2026-03-29 03:30-04:00 early", "2026-03-29 12:00-13:00 noon",
                                      "2026-03-30 02:30-03:00 early", "2026-03-30 12:00-13:00 noon"}));
  // Across the autumn change every noon occurrence stays at 12:00 wall-clock time, though the real
  // time between them changes.
  const BlockedAreaList october{area("noon", "2026-10-23 12:00", 60, daily)};
  EXPECT_EQ(describe(occurrencesIn(october, at("2026-10-24 00:00"), at("2026-10-27 00:00"))),
            (std::vector<std::string>{"2026-10-24 12:00-13:00 noon", "2026-10-25 12:00-13:00 noon",
                                      "2026-10-26 12:00-13:00 noon"}));
  // The day the clocks go back has 25 hours between two noons.
  EXPECT_EQ(at("2026-10-26 12:00") - at("2026-10-25 12:00"), 24 * 3'600'000);
  // The hour gained falls before noon on 10-25, so the gap from the 24th grows to 25 hours.
  EXPECT_EQ(at("2026-10-25 12:00") - at("2026-10-24 12:00"), 25 * 3'600'000);
}

TEST_F(Occurrences, OfADayLongOccurrenceBeforeTheSpringChangeReachIntoTheDayAfter)
{
  // From Saturday 23:30 a day-long occurrence lasts until Monday 00:30: Sunday has only 23 hours.
  const BlockedAreaList list{area("long", "2026-03-28 23:30", 24 * 60, weekly({5}))};
  // The description keeps the start date 2026-03-28, though the window lies on Monday.
  EXPECT_EQ(describe(occurrencesIn(list, at("2026-03-30 00:00"), at("2026-03-30 01:00"))),
            (std::vector<std::string>{"2026-03-28 23:30-00:30 long"}));
}

TEST_F(Occurrences, FirstOverlapTreatsTouchingAsFree)
{
  // A 30-minute daily lunch gives 12:00–12:30 on 2026-03-04.
  const BlockedAreaList list{area("lunch", "2026-03-02 12:00", 30, daily)};
  // These intervals end at 12:00 or start at 12:30, so they only touch the occurrence and nothing
  // is returned.
  EXPECT_FALSE(firstOverlap(list, at("2026-03-04 11:00"), at("2026-03-04 12:00")));
  EXPECT_FALSE(firstOverlap(list, at("2026-03-04 12:30"), at("2026-03-04 13:00")));
  const auto hit = firstOverlap(list, at("2026-03-04 11:00"), at("2026-03-04 13:00"));
  ASSERT_TRUE(hit);
  EXPECT_EQ(describe(*hit), "2026-03-04 12:00-12:30 lunch");
  // The current instant as a one-millisecond interval.
  EXPECT_TRUE(firstOverlap(list, at("2026-03-04 12:15"), at("2026-03-04 12:15") + 1));
  // At 12:30 the occurrence is already over, because its end is exclusive.
  EXPECT_FALSE(firstOverlap(list, at("2026-03-04 12:30"), at("2026-03-04 12:30") + 1));
}

TEST_F(Occurrences, FirstOverlapIsTheEarliestAmongAllAreasEvenFarAhead)
{
  // The areas are listed out of time order, so the answer must come from comparing starts rather
  // than list position. On 2026-03-03 both the daily 15:00 lunch and the 09:00 one-off overlap,
  // and 09:00 wins.
  const BlockedAreaList list{area("later", "2026-03-02 15:00", 60, daily),
                             area("earlier", "2026-03-03 09:00", 60),
                             area("ahead", "2027-06-07 08:00", 60, weekly({2}))};
  const auto hit = firstOverlap(list, at("2026-03-03 00:00"), at("2026-03-04 00:00"));
  ASSERT_TRUE(hit);
  EXPECT_EQ(describe(*hit), "2026-03-03 09:00-10:00 earlier");
  // Over the whole series horizon, a series that begins more than a year later is found.
  const BlockedAreaList ahead{area("ahead", "2027-06-07 08:00", 60, weekly({2}))};
  // From 2026-03-03 the series horizon reaches past 2027-06-09. The series' start day, Monday
  // 2027-06-07, is not among its weekdays, so the first hit is Wednesday the 9th.
  const auto far = firstOverlap(ahead, at("2026-03-03 00:00"), at("2026-03-03 00:00") + seriesHorizonMs);
  ASSERT_TRUE(far);
  EXPECT_EQ(describe(*far), "2027-06-09 08:00-09:00 ahead");
}

TEST_F(Occurrences, FirstStartingBetweenFindsWhereATimerHasToStop)
{
  // A daily lunch from 12:00 to 13:00.
  const BlockedAreaList list{area("lunch", "2026-03-02 12:00", 60, daily)};
  // A timer from 11:50 stopped at 12:30 ends at 12:00.
  const auto cut = firstStartingBetween(list, at("2026-03-04 11:50"), at("2026-03-04 12:30"));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->start, at("2026-03-04 12:00"));
  // An occurrence already running at the timer's start does not cut it; the next day's does.
  EXPECT_FALSE(firstStartingBetween(list, at("2026-03-04 12:10"), at("2026-03-04 18:00")));
  // Moving the end to the next evening brings in 2026-03-05 12:00, the first start after 12:10.
  const auto tomorrow = firstStartingBetween(list, at("2026-03-04 12:10"), at("2026-03-05 18:00"));
  ASSERT_TRUE(tomorrow);
  EXPECT_EQ(describe(*tomorrow), "2026-03-05 12:00-13:00 lunch");
  // Both bounds are excluded.
  EXPECT_FALSE(firstStartingBetween(list, at("2026-03-04 12:00"), at("2026-03-04 18:00")));
  EXPECT_FALSE(firstStartingBetween(list, at("2026-03-04 08:00"), at("2026-03-04 12:00")));
  // A reversed interval finds nothing, even though a 12:00 start lies between its bounds.
  EXPECT_FALSE(firstStartingBetween(list, at("2026-03-04 13:00"), at("2026-03-04 08:00")));
}

TEST_F(Occurrences, RangeTextShowsDayMonthAndShortTimesInTheLanguage)
{
  const Occurrence occurrence{"lunch", "2026-03-02", at("2026-03-02 12:00"), at("2026-03-02 13:30"), false,
                              "",      true};
  // German writes day, month name and 24-hour times. English puts the month first and uses 12-hour
  // times with a narrow no-break space (U+202F) before PM. Both join the two times with an en
  // dash.
  EXPECT_EQ(occurrenceRangeText(I18n(Language::de), occurrence), "2. März, 12:00–13:30");
  EXPECT_EQ(occurrenceRangeText(I18n(Language::en), occurrence), "Mar 2, 12:00\u202fPM–1:30\u202fPM");
}

} // namespace
} // namespace tallyhour
