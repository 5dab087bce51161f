/*
 * Tests the AppointmentBook's series operations over two in-memory stores, local and "cal-team".
 * One occurrence is edited or deleted through an exception that shares the master's uid and
 * carries a recurrenceId, and whole series are shifted, ended and duplicated. The fixture puts
 * masters straight into local.items, then drives the book and checks both the stored items and
 * what expandRange shows for them. Times assume Berlin as local zone and a fixed clock, which
 * tests advance by hand.
 */
#include "plugins/calendar/appointment_book.hpp"
#include "plugins/calendar/expansion.hpp"
#include "plugins/calendar/series.hpp"

#include "calendar_memory_store.hpp"
#include "calendar_times.hpp"
#include "fixed_clock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallyhour::calendar {
namespace {

using tallyhour::testing::utc;
using tallyhour::testing::utcText;
using tallyhour::testing::ZoneScope;

// One hour in milliseconds.
constexpr Time seriesHour = 3'600'000;

class CalendarSeries : public ::testing::Test {
protected:
  // Stores a master directly, bypassing the book, always with id "appt-series" and uid
  // "series@test"; a second series needs its id changed afterwards.
  Appointment addSeries(std::string rule, Time start, Time end, bool allDay = false)
  {
    Appointment master;
    master.id = "appt-series";
    master.uid = "series@test";
    master.rrule = std::move(rule);
    master.start = start;
    master.end = end;
    master.allDay = allDay;
    local.items.push_back(master);
    return master;
  }
  // Expands only the local store's items.
  std::vector<std::string> shownStarts(Time from, Time to)
  {
    std::vector<std::string> starts;
    for (const Shown& shown : expandRange(local.items, from, to))
      starts.push_back(utcText(shown.start));
    return starts;
  }
  // Looks a stored item up by id; a miss is reported as a test failure.
  const Appointment& stored(std::string_view id)
  {
    const auto found = std::ranges::find(local.items, id, &Appointment::id);
    EXPECT_NE(found, local.items.end()) << id;
    return *found;
  }

  ZoneScope zone{"Europe/Berlin"};
  tallyhour::testing::FixedClock clock{utc("2026-01-01T12:00Z")};
  IdGenerator ids{clock};
  I18n i18n;
  tallyhour::testing::MemoryAppointments local{"local"};
  tallyhour::testing::MemoryAppointments team{"cal-team"};
  AppointmentBook book{{&local, &team}, {clock, ids, i18n}};
};

TEST_F(CalendarSeries, MovingOneOccurrenceLeavesNothingAtTheFormerTime)
{
  const Appointment master = addSeries("FREQ=DAILY", utc("2026-01-05T08:00Z"), utc("2026-01-05T09:00Z"));
  const Time former = utc("2026-01-06T08:00Z");
  // Addresses the occurrence by the master id and its original start.
  const auto exception = book.saveOnlyThis(
      master.id, former, Json{{"start", utc("2026-01-06T14:00Z")}, {"end", utc("2026-01-06T15:30Z")}});
  ASSERT_TRUE(exception) << exception.error().message;
  EXPECT_EQ(exception->uid, master.uid);
  EXPECT_EQ(exception->recurrenceId, former);
  EXPECT_TRUE(exception->rrule.empty());
  EXPECT_EQ(exception->id.substr(0, 5), "appt-");
  // The 6 January window shows only the moved time, not the original 08:00 slot as well.
  EXPECT_THAT(shownStarts(utc("2026-01-06T00:00Z"), utc("2026-01-07T00:00Z")),
              ::testing::ElementsAre("2026-01-06T14:00Z"));

  // Again on the same occurrence: the new exception replaces the first.
  ASSERT_TRUE(book.saveOnlyThis(master.id, former, Json{{"title", "Moved"}}));
  // A second edit of the same occurrence replaces the first exception instead of adding another.
  EXPECT_EQ(std::ranges::count_if(local.items, [](const Appointment& a) { return a.isException(); }), 1);
}

TEST_F(CalendarSeries, DeletingOnlyThisExcludesTheStartOnceAndDropsItsException)
{
  const Appointment master = addSeries("FREQ=DAILY", utc("2026-01-05T08:00Z"), utc("2026-01-05T09:00Z"));
  const Time occurrence = utc("2026-01-06T08:00Z");
  ASSERT_TRUE(book.saveOnlyThis(master.id, occurrence, Json{{"title", "Changed"}}));
  ASSERT_TRUE(book.deleteOnlyThis(master.id, occurrence));
  // The repeated delete must not add the exclusion twice.
  ASSERT_TRUE(book.deleteOnlyThis(master.id, occurrence));
  EXPECT_THAT(stored(master.id).exdates, ::testing::ElementsAre(occurrence));
  // Deleting the occurrence also dropped its exception, leaving only the master.
  EXPECT_EQ(local.items.size(), 1U);
  EXPECT_THAT(shownStarts(utc("2026-01-05T00:00Z"), utc("2026-01-08T00:00Z")),
              ::testing::ElementsAre("2026-01-05T08:00Z", "2026-01-07T08:00Z"));
}

TEST_F(CalendarSeries, ShiftingMovesMasterExclusionsExceptionsAndWeekdays)
{
  // Monday and Wednesday, dragged from Wednesday 7 January to Thursday 8 January, one hour later.
  const Appointment master =
      addSeries("FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20260331", utc("2026-01-05T08:00Z"), utc("2026-01-05T09:00Z"));
  local.items.front().exdates = {utc("2026-01-12T08:00Z")};
  ASSERT_TRUE(book.saveOnlyThis(master.id, utc("2026-01-14T08:00Z"), Json{{"title", "Review"}}));
  // The drag is +1 day and +1 hour, applied to everything: master 5 January 08:00Z becomes 6
  // January 09:00Z, and its length becomes newEnd − newStart = 2 hours.
  const auto shifted = book.shiftSeries(master.id,
                                        SeriesShift{.occurrenceStart = utc("2026-01-07T08:00Z"),
                                                    .newStart = utc("2026-01-08T09:00Z"),
                                                    .newEnd = utc("2026-01-08T11:00Z")},
                                        Json::object());
  ASSERT_TRUE(shifted) << shifted.error().message;
  EXPECT_EQ(shifted->rrule, "FREQ=WEEKLY;BYDAY=TU,TH;UNTIL=20260331");
  EXPECT_EQ(utcText(shifted->start), "2026-01-06T09:00Z");
  EXPECT_EQ(utcText(shifted->end), "2026-01-06T11:00Z");
  // The 12 January exclusion shifts the same way to 13 January 09:00Z.
  EXPECT_THAT(shifted->exdates, ::testing::ElementsAre(utc("2026-01-13T09:00Z")));
  const auto exception =
      std::ranges::find_if(local.items, [](const Appointment& a) { return a.isException(); });
  ASSERT_NE(exception, local.items.end());
  // The exception's recurrenceId moves from 14 to 15 January 09:00Z, while its own start stays 14
  // January 08:00Z.
  EXPECT_EQ(utcText(*exception->recurrenceId), "2026-01-15T09:00Z");
  // Tuesday the 13th is excluded, Thursday the 15th replaced by the exception, which keeps its own time.
  EXPECT_THAT(shownStarts(utc("2026-01-12T00:00Z"), utc("2026-01-23T00:00Z")),
              ::testing::ElementsAre("2026-01-14T08:00Z", "2026-01-20T09:00Z", "2026-01-22T09:00Z"));
}

TEST_F(CalendarSeries, ShiftingKeepsAnEditedRuleAndMovesAllDaySeriesByDays)
{
  addSeries("FREQ=WEEKLY;BYDAY=MO", utc("2026-03-22T23:00Z"), utc("2026-03-23T23:00Z"), true);
  // With ruleEdited the rule from the JSON is kept as given, not weekday-shifted. The all-day
  // start and end are taken from newStart and newEnd: 30 March and 2 April local midnight in
  // summer time, replacing the one-day length of the original.
  const auto edited =
      book.shiftSeries("appt-series",
                       SeriesShift{.occurrenceStart = utc("2026-03-22T23:00Z"), // Monday 23 March
                                   .newStart = utc("2026-03-29T22:00Z"), // Monday 30 March, after the change
                                   .newEnd = utc("2026-04-01T22:00Z"),
                                   .ruleEdited = true},
                       Json{{"rrule", "FREQ=WEEKLY;BYDAY=FR"}});
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->rrule, "FREQ=WEEKLY;BYDAY=FR");
  EXPECT_EQ(utcText(edited->start), "2026-03-29T22:00Z");
  EXPECT_EQ(utcText(edited->end), "2026-04-01T22:00Z"); // three local days
}

TEST(CalendarSeriesRule, WeekdaysMoveWithPrefixesAndWrapAround)
{
  struct Row {
    const char* rule;
    int days;
    const char* shifted;
  };
  // The rows show that ordinal prefixes stay, Sunday+1 wraps to Monday, Monday−1 wraps to Sunday,
  // 15 days count as one, and rules without BYDAY come back unchanged.
  for (const Row row : {Row{"FREQ=WEEKLY;BYDAY=MO,WE", 1, "FREQ=WEEKLY;BYDAY=TU,TH"},
                        Row{"FREQ=MONTHLY;BYDAY=+1MO,-1FR", 1, "FREQ=MONTHLY;BYDAY=+1TU,-1SA"},
                        Row{"FREQ=WEEKLY;BYDAY=SU", 1, "FREQ=WEEKLY;BYDAY=MO"},
                        Row{"FREQ=WEEKLY;BYDAY=MO", -1, "FREQ=WEEKLY;BYDAY=SU"},
                        Row{"FREQ=WEEKLY;BYDAY=MO", 15, "FREQ=WEEKLY;BYDAY=TU"},
                        Row{"FREQ=DAILY;INTERVAL=2", 3, "FREQ=DAILY;INTERVAL=2"}}) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(shiftRuleWeekdays(row.rule, row.days), row.shifted);
  }
}

TEST_F(CalendarSeries, SavingMergesChangesAndRefusesInvalidResults)
{
  // The id and createdAt given in the JSON are ignored on creation: the id is generated, the uid
  // is derived from it, and createdAt comes from the clock.
  const auto created = book.save("", Json{{"title", " Dentist "},
                                          {"start", utc("2026-01-05T08:00Z")},
                                          {"end", utc("2026-01-05T09:00Z")},
                                          {"id", "chosen"},
                                          {"createdAt", 5}});
  ASSERT_TRUE(created);
  EXPECT_EQ(created->id.substr(0, 5), "appt-");
  EXPECT_EQ(created->uid, created->id + "@tallyhour");
  EXPECT_EQ(created->createdAt, clock.now());
  // Advancing the clock makes updatedAt differ from createdAt.
  clock.advance(60'000);
  const auto moved =
      book.save(created->id, Json{{"start", utc("2026-01-05T10:00Z")}, {"end", utc("2026-01-05T11:00Z")}});
  ASSERT_TRUE(moved);
  // A partial save merges: fields it omits, like the title, keep their stored values.
  EXPECT_EQ(moved->title, created->title);
  EXPECT_EQ(moved->createdAt, created->createdAt);
  EXPECT_EQ(moved->updatedAt, clock.now());

  // An end of 09:00 before the stored start of 10:00 is refused, and the stored item keeps its
  // 11:00 end.
  const auto refused = book.save(created->id, Json{{"end", utc("2026-01-05T09:00Z")}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, errorInvalidAppointment);
  EXPECT_EQ(utcText(stored(created->id).end), "2026-01-05T11:00Z");
  // An unknown calendarId is refused.
  EXPECT_FALSE(book.save("", Json{{"calendarId", "cal-unknown"}, {"start", 1}, {"end", 2}}));
}

TEST_F(CalendarSeries, ChangingTheCalendarStoresTheNewOneBeforeTheOldOneGoes)
{
  const auto created = book.save("", Json{{"title", "Call"}, {"start", 1000}, {"end", 2000}});
  ASSERT_TRUE(created);
  // With the target store refusing, the failed move must leave the local copy in place, so the new
  // store is written before the old copy is removed.
  team.refuse = true;
  EXPECT_FALSE(book.save(created->id, Json{{"calendarId", "cal-team"}}));
  ASSERT_EQ(local.items.size(), 1U); // the refused save lost nothing
  team.refuse = false;
  // The href set on the local copy is not carried to the team store.
  local.items.front().href = "https://example.invalid/old.ics";
  const auto moved = book.save(created->id, Json{{"calendarId", "cal-team"}});
  ASSERT_TRUE(moved);
  EXPECT_TRUE(local.items.empty());
  ASSERT_EQ(team.items.size(), 1U);
  EXPECT_EQ(team.items.front().id, created->id);
  EXPECT_TRUE(team.items.front().href.empty());
}

TEST_F(CalendarSeries, DeletingAMasterTakesItsExceptionsAndEndingASeriesToo)
{
  const Appointment master = addSeries("FREQ=DAILY", utc("2026-01-05T08:00Z"), utc("2026-01-05T09:00Z"));
  ASSERT_TRUE(book.saveOnlyThis(master.id, utc("2026-01-06T08:00Z"), Json{{"title", "One"}}));
  Appointment other;
  other.id = "appt-other";
  other.uid = "other@test";
  // An exception of another series at the same time; ending the first series must leave it alone.
  other.recurrenceId = utc("2026-01-06T08:00Z");
  other.start = utc("2026-01-06T08:00Z");
  other.end = other.start + seriesHour;
  local.items.push_back(other);
  const auto ended =
      book.endSeries(master.id, Json{{"start", utc("2026-01-07T08:00Z")}, {"end", utc("2026-01-07T10:00Z")}});
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ended->isMaster());
  // endSeries turned the master plain and removed its exception.
  EXPECT_EQ(local.items.size(), 2U); // the master, now plain, and the other series' exception

  addSeries("FREQ=DAILY", utc("2026-02-01T08:00Z"), utc("2026-02-01T09:00Z"));
  // Both masters share the uid "series@test"; only the id tells them apart.
  local.items.back().id = "appt-second";
  ASSERT_TRUE(book.saveOnlyThis("appt-second", utc("2026-02-02T08:00Z"), Json{{"title", "Two"}}));
  // Removing by an occurrence id ("id~start") removes the whole series here: the item count drops
  // from four to two.
  ASSERT_TRUE(book.remove("appt-second~" + std::to_string(utc("2026-02-03T08:00Z"))));
  EXPECT_THAT(local.items, ::testing::Each(::testing::Field(&Appointment::uid, ::testing::Ne(""))));
  EXPECT_EQ(local.items.size(), 2U);
  // An unknown id is reported as errorAppointmentNotFound.
  EXPECT_EQ(book.remove("appt-missing").error().code, errorAppointmentNotFound);
}

TEST_F(CalendarSeries, DuplicatesStartWhereTheSourceEnds)
{
  const auto timed = book.save("", Json{{"start", utc("2026-01-05T08:00Z")},
                                        {"end", utc("2026-01-05T09:30Z")},
                                        {"rrule", ""},
                                        {"title", "Focus"}});
  ASSERT_TRUE(timed);
  const auto copy = book.duplicate(timed->id);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->id, timed->id);
  EXPECT_NE(copy->uid, timed->uid);
  EXPECT_EQ(copy->title, "Focus");
  // The copy starts where the source ends (09:30Z) and keeps its length of 1.5 hours, ending
  // 11:00Z.
  EXPECT_EQ(utcText(copy->start), "2026-01-05T09:30Z");
  EXPECT_EQ(utcText(copy->end), "2026-01-05T11:00Z");

  const auto allDay = book.save("", Json{{"allDay", true},
                                         {"start", utc("2026-03-27T23:00Z")},
                                         {"end", utc("2026-03-29T22:00Z")},
                                         {"rrule", "FREQ=DAILY"},
                                         {"exdates", Json::array({1})}});
  ASSERT_TRUE(allDay);
  const auto days = book.duplicate(allDay->id);
  ASSERT_TRUE(days);
  EXPECT_TRUE(days->rrule.empty());
  EXPECT_TRUE(days->exdates.empty());
  // The source spans two local days, 28 March 00:00 CET to 30 March 00:00 summer time, which is 47
  // hours. The copy covers the next two local days, 48 hours, so the length is kept in days. Rule
  // and exclusions are dropped.
  EXPECT_EQ(utcText(days->start), "2026-03-29T22:00Z");
  EXPECT_EQ(utcText(days->end), "2026-03-31T22:00Z");
  // An occurrence id cannot be duplicated.
  EXPECT_FALSE(book.duplicate(allDay->id + "~" + std::to_string(utc("2026-03-28T23:00Z"))));
}

} // namespace
} // namespace tallyhour::calendar
