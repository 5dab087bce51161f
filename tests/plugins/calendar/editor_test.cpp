/*
 * Tests the appointment editor against an in-memory store. formSpan turns an EditorForm into a UTC
 * start and end or a localised error. saveFromEditor and deleteFromEditor create, change, split or
 * remove appointments. With SeriesScope::ask, a change to a series may return askScope and store
 * nothing until it is called again with a chosen scope. The fixture runs in Berlin time with a
 * fixed clock and an AppointmentBook over one local MemoryAppointments, whose items the tests read
 * directly. An occurrence is addressed by the master id, '~' and its UTC start.
 */
#include "plugins/calendar/appointment_editor.hpp"
#include "plugins/calendar/expansion.hpp"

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

class CalendarEditor : public ::testing::Test {
protected:
  // Dates and times are local text; the padded title lets a save check that it is trimmed.
  EditorForm timedForm(std::string date, std::string from, std::string to)
  {
    return EditorForm{.title = "  Dentist ",
                      .startDate = date,
                      .startTime = std::move(from),
                      .endDate = date,
                      .endTime = std::move(to)};
  }
  // Puts a series master straight into the local store, bypassing the book, with a one-hour start
  // on Monday 5 January.
  Appointment& addSeries(std::string rule)
  {
    Appointment master;
    master.id = "appt-s";
    master.uid = "s@test";
    master.title = "Series";
    master.rrule = std::move(rule);
    master.start = utc("2026-01-05T08:00Z"); // Monday 09:00
    master.end = utc("2026-01-05T09:00Z");
    local.items.push_back(master);
    return local.items.back();
  }
  // Builds the id of the series occurrence starting at the given UTC time.
  std::string occurrence(std::string_view at) { return "appt-s~" + std::to_string(utc(at)); }

  // Members are initialised in declaration order, so the zone, clock, ids, i18n and local exist
  // before book is built from them.
  ZoneScope zone{"Europe/Berlin"};
  tallyhour::testing::FixedClock clock{utc("2026-01-01T12:00Z")};
  IdGenerator ids{clock};
  I18n i18n{Language::en};
  tallyhour::testing::MemoryAppointments local{"local"};
  AppointmentBook book{{&local}, {clock, ids, i18n}};
};

TEST_F(CalendarEditor, BuildsTheSpanOrSaysWhatIsWrong)
{
  struct Row {
    const char* name;
    EditorForm form;
    const char* result; // "start end" in UTC, or the message
  };
  // Times are read as Berlin local time, so 09:00 on 5 January is 08:00Z. An all-day span runs
  // from the first day's midnight to the midnight after the last day, so 28 to 29 March ends at
  // 2026-03-29T22:00Z after the summer-time change. A missing end date takes the start date.
  // Impossible dates, times not in two-digit HH:MM, and hour 24 are invalid. An end not after the
  // start, and an until date before the start date, each get their own message.
  const std::vector<Row> rows = {
      {"timed",
       {.startDate = "2026-01-05", .startTime = "09:00", .endDate = "2026-01-05", .endTime = "10:30"},
       "2026-01-05T08:00Z 2026-01-05T09:30Z"},
      {"end date defaults to the start date",
       {.startDate = "2026-01-05", .startTime = "09:00", .endTime = "10:00"},
       "2026-01-05T08:00Z 2026-01-05T09:00Z"},
      {"all-day first to last day",
       {.allDay = true, .startDate = "2026-03-28", .endDate = "2026-03-29"},
       "2026-03-27T23:00Z 2026-03-29T22:00Z"},
      {"bad date",
       {.startDate = "2026-02-30", .startTime = "09:00", .endTime = "10:00"},
       "Invalid date or time"},
      {"bad time",
       {.startDate = "2026-01-05", .startTime = "9:00", .endTime = "10:00"},
       "Invalid date or time"},
      {"hour 24",
       {.startDate = "2026-01-05", .startTime = "24:00", .endTime = "10:00"},
       "Invalid date or time"},
      {"end at start",
       {.startDate = "2026-01-05", .startTime = "09:00", .endTime = "09:00"},
       "The end must be after the start."},
      {"all-day last day before first",
       {.allDay = true, .startDate = "2026-01-05", .endDate = "2026-01-04"},
       "The end must be after the start."},
      {"repeat ends before the start",
       {.startDate = "2026-01-05",
        .startTime = "09:00",
        .endTime = "10:00",
        .repeat = {.kind = RepeatKind::daily, .until = LocalDate{2026, 1, 4}}},
       "The end of the recurrence is before the start."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto span = formSpan(row.form, i18n);
    // On success both times are joined with a space; otherwise the error's message is compared.
    EXPECT_EQ(span ? utcText(span->first) + " " + utcText(span->second) : span.error().message, row.result);
  }
}

TEST_F(CalendarEditor, NewAndPlainAppointmentsSaveWithTheirRule)
{
  EditorForm form = timedForm("2026-01-07", "09:00", "10:00");
  form.repeat = {.kind = RepeatKind::weekly};
  // An empty id creates a new appointment. Weekly without days takes the start's weekday, and 7
  // January 2026 is a Wednesday.
  const auto created = saveFromEditor(book, i18n, "", form, SeriesScope::ask);
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_EQ(created->notice, "Appointment created.");
  ASSERT_EQ(local.items.size(), 1U);
  EXPECT_EQ(local.items[0].title, "Dentist");
  EXPECT_EQ(local.items[0].rrule, "FREQ=WEEKLY;BYDAY=WE");

  // An end before the start fails and stores nothing.
  EXPECT_FALSE(saveFromEditor(book, i18n, "", timedForm("2026-01-07", "10:00", "09:00"), SeriesScope::ask));
  EXPECT_EQ(local.items.size(), 1U);
}

TEST_F(CalendarEditor, ACustomRuleIsSavedBackVerbatimWhenOnlyTheTitleChanges)
{
  addSeries("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO");
  EditorForm form = timedForm("2026-01-05", "09:00", "10:00");
  form.title = "Renamed";
  // The form reads the rule as custom, and the save then writes the stored rule back unchanged
  // instead of dropping it.
  form.repeat = readRepeatForm("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO");
  EXPECT_EQ(form.repeat.kind, RepeatKind::custom);
  // Editing a series with ask only reports askScope; the change is applied on the second call with
  // wholeSeries.
  const auto asked = saveFromEditor(book, i18n, "appt-s", form, SeriesScope::ask);
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->askScope);
  EXPECT_EQ(local.items[0].title, "Series"); // nothing changed before the answer
  ASSERT_TRUE(saveFromEditor(book, i18n, "appt-s", form, SeriesScope::wholeSeries));
  ASSERT_EQ(local.items.size(), 1U);
  EXPECT_EQ(local.items[0].title, "Renamed");
  EXPECT_EQ(local.items[0].rrule, "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO");
}

TEST_F(CalendarEditor, OnlyThisMakesAnExceptionAndAChangedRuleShiftsTheSeries)
{
  addSeries("FREQ=WEEKLY;BYDAY=MO");
  EditorForm form = timedForm("2026-01-12", "11:00", "12:00");
  form.repeat = readRepeatForm("FREQ=WEEKLY;BYDAY=MO");
  // onlyThis on the 12 January occurrence adds an exception at 11:00 Berlin, 10:00Z, keyed by the
  // original occurrence start, and leaves the master in place.
  ASSERT_TRUE(saveFromEditor(book, i18n, occurrence("2026-01-12T08:00Z"), form, SeriesScope::onlyThis));
  ASSERT_EQ(local.items.size(), 2U);
  EXPECT_EQ(local.items[1].recurrenceId, utc("2026-01-12T08:00Z"));
  EXPECT_EQ(utcText(local.items[1].start), "2026-01-12T10:00Z");
  EXPECT_EQ(local.items[1].title, "Dentist");

  // A new repetition always applies to the whole series, without a question.
  form = timedForm("2026-01-20", "09:00", "10:00");
  // Days 1 and 3 are Tuesday and Thursday. The occurrence moved from 19 to 20 January, and the
  // master's start moves by the same day, from 5 to 6 January.
  form.repeat = {.kind = RepeatKind::weekly, .days = {1, 3}};
  const auto shifted = saveFromEditor(book, i18n, occurrence("2026-01-19T08:00Z"), form, SeriesScope::ask);
  ASSERT_TRUE(shifted);
  EXPECT_FALSE(shifted->askScope);
  EXPECT_EQ(local.items[0].rrule, "FREQ=WEEKLY;BYDAY=TU,TH");
  EXPECT_EQ(utcText(local.items[0].start), "2026-01-06T08:00Z");
}

TEST_F(CalendarEditor, RepeatNeverEndsTheSeriesAndDeletingAsksFirst)
{
  addSeries("FREQ=DAILY");
  // A 6 January exception exists before the delete and must go with the series later.
  ASSERT_TRUE(book.saveOnlyThis("appt-s", utc("2026-01-06T08:00Z"), Json{{"title", "x"}}));
  const auto asked = deleteFromEditor(book, i18n, occurrence("2026-01-07T08:00Z"), SeriesScope::ask);
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->askScope);
  EXPECT_EQ(local.items.size(), 2U);
  // onlyThis excludes the occurrence by adding its start to the master's exdates instead of
  // removing a record.
  const auto onlyThis = deleteFromEditor(book, i18n, occurrence("2026-01-07T08:00Z"), SeriesScope::onlyThis);
  ASSERT_TRUE(onlyThis);
  EXPECT_EQ(onlyThis->notice, "Appointment deleted.");
  // The master is found by id because the exception is also in the store.
  const auto master = std::ranges::find(local.items, "appt-s", &Appointment::id);
  ASSERT_NE(master, local.items.end());
  EXPECT_THAT(master->exdates, ::testing::ElementsAre(utc("2026-01-07T08:00Z")));

  // The form's repeat stays none, so saving an occurrence turns the series into a single
  // appointment at that occurrence's time without asking. Its exdates and its exception are
  // removed.
  const auto ended = saveFromEditor(book, i18n, occurrence("2026-01-08T08:00Z"),
                                    timedForm("2026-01-08", "09:00", "10:00"), SeriesScope::ask);
  ASSERT_TRUE(ended);
  ASSERT_EQ(local.items.size(), 1U);
  EXPECT_TRUE(local.items[0].rrule.empty());
  EXPECT_TRUE(local.items[0].exdates.empty());
  EXPECT_EQ(utcText(local.items[0].start), "2026-01-08T08:00Z");
  // The appointment is no longer a series, so delete with ask removes it at once.
  ASSERT_TRUE(deleteFromEditor(book, i18n, "appt-s", SeriesScope::ask));
  EXPECT_TRUE(local.items.empty());
}

} // namespace
} // namespace tallyhour::calendar
