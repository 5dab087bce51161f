/*
 * Tests expandRange, which turns stored appointments into the items shown for a UTC range, sorted
 * by start. Plain appointments appear as they are, series masters as one item per RRULE
 * occurrence, and an exception takes the place of the occurrence it replaces. The table test
 * builds one series per row with seriesOf and compares only the UTC starts it produces. Further
 * tests check occurrence ids and ends, matching exceptions to their series, and the bound on
 * recurrence steps.
 */
#include "plugins/calendar/expansion.hpp"

#include "calendar_times.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallyhour::calendar {
namespace {

using tallyhour::testing::utc;
using tallyhour::testing::utcText;
using tallyhour::testing::ZoneScope;

// Times are milliseconds, so one hour is 3,600,000.
constexpr Time hourMs = 3'600'000;

// One table row; the exdates and range bounds are UTC text, and starts lists the expected
// occurrence starts in order.
struct ExpansionCase {
  const char* name;
  const char* rule;
  const char* start; // UTC
  bool allDay;
  // Empty for a floating series, otherwise the zone name the series repeats in.
  const char* tzid;
  std::vector<const char*> exdates;
  const char* rangeStart;
  const char* rangeEnd;
  std::vector<std::string> starts; // UTC
};

// An all-day master lasts 24 hours and a timed one an hour; each exdate is converted from UTC
// text.
Appointment seriesOf(const ExpansionCase& row)
{
  Appointment master;
  master.id = "appt-1";
  master.uid = "series@test";
  master.rrule = row.rule;
  master.allDay = row.allDay;
  master.start = utc(row.start);
  master.end = row.allDay ? master.start + 24 * hourMs : master.start + hourMs;
  master.tzid = row.tzid;
  for (const char* excluded : row.exdates)
    master.exdates.push_back(utc(excluded));
  return master;
}

// Reduces the result to UTC start text so rows can compare it with ElementsAreArray.
std::vector<std::string> startsOf(const std::vector<Shown>& shown)
{
  std::vector<std::string> starts;
  for (const Shown& item : shown)
    starts.push_back(utcText(item.start));
  return starts;
}

// The machine runs in Berlin time; floating series repeat in it, zoned ones in their own zone.
TEST(CalendarExpansion, RepeatsByRuleZoneAndBounds)
{
  // Berlin is UTC+1 until 29 March 2026 and from 25 October, UTC+2 in between, so a 09:00 weekly
  // series is 08:00Z, then 07:00Z, then 08:00Z again. New York moves to UTC-4 on 8 March, so 09:00
  // there goes from 14:00Z to 13:00Z. On the spring-forward day the missing 02:30 appears as 03:30
  // (01:30Z). On the fall-back day the repeated 02:30 takes its first, summer-time pass (00:30Z).
  const ZoneScope zone("Europe/Berlin");
  // INTERVAL=3 keeps every third day, and COUNT=3 stops after three occurrences. An UNTIL date
  // includes its whole day, and a UTC UNTIL equal to an occurrence start includes it. A floating
  // UNTIL is local time: 08:59:59 Berlin on 2 January is 07:59:59Z, before that day's 08:00Z.
  // Monthly on the 31st skips months without one, and 29 February recurs only in leap years.
  // Series that started years or months earlier still give their occurrences in the range. An
  // unparsable rule shows just the master, and only when it lies in the range.
  const std::vector<ExpansionCase> cases = {
      {"daily",
       "FREQ=DAILY",
       "2026-01-05T08:00Z",
       false,
       "",
       {},
       "2026-01-04T23:00Z",
       "2026-01-07T23:00Z",
       {"2026-01-05T08:00Z", "2026-01-06T08:00Z", "2026-01-07T08:00Z"}},
      {"weekly on two days",
       "FREQ=WEEKLY;BYDAY=MO,WE",
       "2026-01-05T09:00Z",
       false,
       "",
       {},
       "2026-01-11T23:00Z",
       "2026-01-18T23:00Z",
       {"2026-01-12T09:00Z", "2026-01-14T09:00Z"}},
      {"monthly on the 31st skips short months",
       "FREQ=MONTHLY",
       "2026-01-31T11:00Z",
       false,
       "",
       {},
       "2026-01-01T00:00Z",
       "2026-06-01T00:00Z",
       {"2026-01-31T11:00Z", "2026-03-31T10:00Z", "2026-05-31T10:00Z"}},
      {"yearly on 29 February",
       "FREQ=YEARLY",
       "2024-02-29T07:00Z",
       false,
       "",
       {},
       "2024-01-01T00:00Z",
       "2029-01-01T00:00Z",
       {"2024-02-29T07:00Z", "2028-02-29T07:00Z"}},
      {"interval",
       "FREQ=DAILY;INTERVAL=3",
       "2026-01-01T08:00Z",
       false,
       "",
       {},
       "2026-01-01T00:00Z",
       "2026-01-11T00:00Z",
       {"2026-01-01T08:00Z", "2026-01-04T08:00Z", "2026-01-07T08:00Z", "2026-01-10T08:00Z"}},
      {"count",
       "FREQ=DAILY;COUNT=3",
       "2026-01-01T08:00Z",
       false,
       "",
       {},
       "2026-01-01T00:00Z",
       "2026-01-11T00:00Z",
       {"2026-01-01T08:00Z", "2026-01-02T08:00Z", "2026-01-03T08:00Z"}},
      {"until as a date includes its day",
       "FREQ=DAILY;UNTIL=20260103",
       "2026-01-01T08:00Z",
       false,
       "",
       {},
       "2026-01-01T00:00Z",
       "2026-01-11T00:00Z",
       {"2026-01-01T08:00Z", "2026-01-02T08:00Z", "2026-01-03T08:00Z"}},
      {"until in UTC",
       "FREQ=DAILY;UNTIL=20260102T080000Z",
       "2026-01-01T08:00Z",
       false,
       "",
       {},
       "2026-01-01T00:00Z",
       "2026-01-11T00:00Z",
       {"2026-01-01T08:00Z", "2026-01-02T08:00Z"}},
      {"until floating",
       "FREQ=DAILY;UNTIL=20260102T085959",
       "2026-01-01T08:00Z",
       false,
       "",
       {},
       "2026-01-01T00:00Z",
       "2026-01-11T00:00Z",
       {"2026-01-01T08:00Z"}},
      {"zoned until in UTC",
       "FREQ=DAILY;UNTIL=20260102T225959Z",
       "2026-01-01T08:00Z",
       false,
       "Europe/Berlin",
       {},
       "2026-01-01T00:00Z",
       "2026-01-11T00:00Z",
       {"2026-01-01T08:00Z", "2026-01-02T08:00Z"}},
      {"exdate written in another zone",
       "FREQ=DAILY",
       "2026-01-01T08:00Z",
       false,
       "Europe/Berlin",
       {"2026-01-02T08:00Z"},
       "2026-01-01T00:00Z",
       "2026-01-04T00:00Z",
       {"2026-01-01T08:00Z", "2026-01-03T08:00Z"}},
      {"weekly 09:00 Berlin over the spring change",
       "FREQ=WEEKLY",
       "2026-03-23T08:00Z",
       false,
       "Europe/Berlin",
       {},
       "2026-03-20T00:00Z",
       "2026-04-08T00:00Z",
       {"2026-03-23T08:00Z", "2026-03-30T07:00Z", "2026-04-06T07:00Z"}},
      {"weekly 09:00 Berlin over the autumn change",
       "FREQ=WEEKLY",
       "2026-10-19T07:00Z",
       false,
       "Europe/Berlin",
       {},
       "2026-10-15T00:00Z",
       "2026-11-03T00:00Z",
       {"2026-10-19T07:00Z", "2026-10-26T08:00Z", "2026-11-02T08:00Z"}},
      {"weekly 09:00 New York, in its own zone",
       "FREQ=WEEKLY",
       "2026-03-02T14:00Z",
       false,
       "America/New_York",
       {},
       "2026-03-01T00:00Z",
       "2026-03-10T00:00Z",
       {"2026-03-02T14:00Z", "2026-03-09T13:00Z"}},
      {"02:30 on the spring-forward day",
       "FREQ=DAILY",
       "2026-03-28T01:30Z",
       false,
       "Europe/Berlin",
       {},
       "2026-03-28T00:00Z",
       "2026-03-31T00:00Z",
       {"2026-03-28T01:30Z", "2026-03-29T01:30Z", "2026-03-30T00:30Z"}},
      {"02:30 on the fall-back day is its first pass",
       "FREQ=DAILY",
       "2026-10-24T00:30Z",
       false,
       "Europe/Berlin",
       {},
       "2026-10-24T00:00Z",
       "2026-10-27T00:00Z",
       {"2026-10-24T00:30Z", "2026-10-25T00:30Z", "2026-10-26T01:30Z"}},
      {"all-day over the spring change",
       "FREQ=DAILY",
       "2026-03-27T23:00Z",
       true,
       "",
       {},
       "2026-03-27T23:00Z",
       "2026-03-30T22:00Z",
       {"2026-03-27T23:00Z", "2026-03-28T23:00Z", "2026-03-29T22:00Z"}},
      {"daily series 30 years old",
       "FREQ=DAILY",
       "1996-01-01T08:00Z",
       false,
       "",
       {},
       "2026-01-05T00:00Z",
       "2026-01-07T00:00Z",
       {"2026-01-05T08:00Z", "2026-01-06T08:00Z"}},
      {"hourly series 14 months old",
       "FREQ=HOURLY",
       "2024-11-01T00:00Z",
       false,
       "Europe/Berlin",
       {},
       "2026-01-05T10:00Z",
       "2026-01-05T12:00Z",
       {"2026-01-05T10:00Z", "2026-01-05T11:00Z"}},
      {"weekly two days, 20 years old",
       "FREQ=WEEKLY;BYDAY=MO,WE",
       "2006-01-02T09:00Z",
       false,
       "",
       {},
       "2026-01-11T23:00Z",
       "2026-01-18T23:00Z",
       {"2026-01-12T09:00Z", "2026-01-14T09:00Z"}},
      {"unparsable rule shows the master",
       "FREQ=SOMETIMES",
       "2026-01-05T08:00Z",
       false,
       "",
       {},
       "2026-01-01T00:00Z",
       "2026-02-01T00:00Z",
       {"2026-01-05T08:00Z"}},
      {"unparsable rule outside the range",
       "FREQ=SOMETIMES",
       "2025-01-05T08:00Z",
       false,
       "",
       {},
       "2026-01-01T00:00Z",
       "2026-02-01T00:00Z",
       {}},
  };
  for (const ExpansionCase& row : cases) {
    SCOPED_TRACE(row.name);
    const std::vector<Appointment> appointments{seriesOf(row)};
    // The expected starts are compared in order, so each row also checks the sort.
    EXPECT_THAT(startsOf(expandRange(appointments, utc(row.rangeStart), utc(row.rangeEnd))),
                ::testing::ElementsAreArray(row.starts));
  }
}

TEST(CalendarExpansion, OccurrencesCarryIdsEndsAndRepeatIcons)
{
  const ZoneScope zone("Europe/Berlin");
  Appointment master;
  master.id = "appt-7";
  master.uid = "u7";
  master.rrule = "FREQ=DAILY";
  master.allDay = true;
  master.start = utc("2026-03-27T23:00Z"); // 28 March, local midnight
  master.end = utc("2026-03-29T22:00Z");   // two days long across the change
  const std::vector<Appointment> appointments{master};
  // The range starts at local midnight on 29 March, yet the 28 March occurrence still overlaps it
  // through its two-day length. The 30 March occurrence starts exactly at the range end, so two
  // items are returned.
  const auto shown = expandRange(appointments, utc("2026-03-28T23:00Z"), utc("2026-03-29T22:00Z"));
  ASSERT_EQ(shown.size(), 2U);
  // The second item is the 29 March occurrence, flagged as an occurrence and named master~start.
  EXPECT_EQ(shown[1].id, "appt-7~" + std::to_string(utc("2026-03-28T23:00Z")));
  EXPECT_TRUE(shown[1].occurrence);
  EXPECT_EQ(utcText(shown[1].end), "2026-03-30T22:00Z"); // two local days, one of them 23 hours long
}

TEST(CalendarExpansion, ExceptionsReplaceTheirOccurrenceAndAllIsSorted)
{
  const ZoneScope zone("Europe/Berlin");
  Appointment master;
  master.id = "appt-1";
  master.uid = "daily@test";
  master.rrule = "FREQ=DAILY";
  master.start = utc("2026-01-01T08:00Z");
  master.end = master.start + hourMs;
  Appointment moved;
  moved.id = "appt-2";
  moved.uid = master.uid;
  moved.recurrenceId = utc("2026-01-02T08:00Z");
  moved.start = utc("2026-01-02T13:00Z");
  moved.end = moved.start + hourMs;
  Appointment plain;
  plain.id = "appt-3";
  plain.uid = "plain@test";
  plain.start = utc("2026-01-01T06:00Z");
  plain.end = plain.start + hourMs;
  Appointment otherSeriesException = moved; // same recurrence id, another series: replaces nothing here
  otherSeriesException.id = "appt-4";
  otherSeriesException.uid = "other@test";
  otherSeriesException.start = utc("2026-01-05T13:00Z");
  otherSeriesException.end = otherSeriesException.start + hourMs;
  // The input is in no particular order and the result comes out sorted by start. The moved
  // exception replaces the 2 January 08:00Z occurrence of its own series, matched by uid and
  // recurrenceId. The other series' exception has the same recurrenceId but a different uid, and
  // it lies outside the range.
  const std::vector<Appointment> appointments{moved, master, plain, otherSeriesException};
  const auto shown = expandRange(appointments, utc("2026-01-01T00:00Z"), utc("2026-01-04T00:00Z"));
  EXPECT_THAT(startsOf(shown), ::testing::ElementsAre("2026-01-01T06:00Z", "2026-01-01T08:00Z",
                                                      "2026-01-02T13:00Z", "2026-01-03T08:00Z"));
  // The exception keeps its own id and is not flagged as an occurrence.
  EXPECT_EQ(shown[2].id, "appt-2");
  EXPECT_FALSE(shown[2].occurrence);
}

TEST(CalendarExpansion, RunawayRuleStopsAtTheStepBound)
{
  const ZoneScope zone("Europe/Berlin");
  Appointment master;
  master.id = "appt-1";
  master.uid = "u";
  master.rrule = "FREQ=SECONDLY;COUNT=100000"; // COUNT: the search must start at the series start
  master.start = utc("2026-01-01T00:00Z");
  master.end = master.start + 1000;
  const std::vector<Appointment> appointments{master};
  // The steps are counted from the series start, so the bound runs out before the range on 2
  // January and nothing is shown. On the first day exactly maxRecurrenceSteps items come out.
  EXPECT_TRUE(expandRange(appointments, utc("2026-01-02T00:00Z"), utc("2026-01-03T00:00Z")).empty());
  EXPECT_EQ(expandRange(appointments, utc("2026-01-01T00:00Z"), utc("2026-01-02T00:00Z")).size(),
            static_cast<std::size_t>(maxRecurrenceSteps));
}

} // namespace
} // namespace tallyhour::calendar
