/*
 * Tests the calendar's record layer with table-driven cases. normaliseAppointment turns stored
 * JSON into an Appointment or rejects it. occurrenceId, masterIdOf and occurrenceStartOf build and
 * split the master~start ids of occurrences. calendarList, paletteColor and defaultCalendarId
 * shape the calendar list and its colours. readRepeatForm and writeRepeatForm convert between
 * RRULE text and the simple repeat form. Tests whose results depend on local time pin the process
 * zone with ZoneScope, so their expected UTC values follow Berlin offsets.
 */
#include "plugins/calendar/appointment.hpp"
#include "plugins/calendar/recurrence_form.hpp"

#include "calendar_times.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallyhour::calendar {
namespace {

using tallyhour::testing::utc;
using tallyhour::testing::utcText;
using tallyhour::testing::ZoneScope;

// Passed as the current time to every normaliseAppointment call here; the fields test expects it
// back as createdAt when the record gives none.
constexpr Time recordNow = 1'767'225'600'000;

TEST(CalendarRecords, NormalisesTimesByKind)
{
  // Berlin is UTC+1 in January and UTC+2 from 29 March 2026, so the all-day rows expect local
  // midnights at 23:00Z before that day and 22:00Z after it.
  const ZoneScope zone("Europe/Berlin");
  struct Row {
    const char* name;
    Json record;
    const char* start; // empty: the record is dropped
    const char* end;
  };
  // A timed record needs numeric start and end with end after start; an equal, earlier, missing or
  // text end makes it rejected. For all-day records the start moves back to its local midnight and
  // the end forward to the next one unless it already is one. For example, 2026-01-05T10:00Z is
  // 11:00 Berlin on 5 January, so the start becomes 2026-01-04T23:00Z. An all-day end equal to its
  // start becomes one day later. The string "true" does not count as all-day, so that row stays
  // timed.
  const std::vector<Row> rows = {
      {"timed as given",
       {{"start", utc("2026-01-05T08:00Z")}, {"end", utc("2026-01-05T09:00Z")}},
       "2026-01-05T08:00Z",
       "2026-01-05T09:00Z"},
      {"timed end at start",
       {{"start", utc("2026-01-05T08:00Z")}, {"end", utc("2026-01-05T08:00Z")}},
       "",
       ""},
      {"timed end before start",
       {{"start", utc("2026-01-05T08:00Z")}, {"end", utc("2026-01-05T07:00Z")}},
       "",
       ""},
      {"missing end", {{"start", utc("2026-01-05T08:00Z")}}, "", ""},
      {"text times", {{"start", "1767600000000"}, {"end", "1767603600000"}}, "", ""},
      {"all-day end at its start's midnight is one day",
       {{"allDay", true}, {"start", utc("2026-01-04T23:00Z")}, {"end", utc("2026-01-04T23:00Z")}},
       "2026-01-04T23:00Z",
       "2026-01-05T23:00Z"},
      {"all-day times move to local midnights",
       {{"allDay", true}, {"start", utc("2026-01-05T10:00Z")}, {"end", utc("2026-01-06T10:00Z")}},
       "2026-01-04T23:00Z",
       "2026-01-06T23:00Z"},
      {"all-day end at a midnight stays",
       {{"allDay", true}, {"start", utc("2026-03-27T23:00Z")}, {"end", utc("2026-03-29T22:00Z")}},
       "2026-03-27T23:00Z",
       "2026-03-29T22:00Z"},
      {"allDay only when exactly true",
       {{"allDay", "true"}, {"start", utc("2026-01-05T10:00Z")}, {"end", utc("2026-01-05T11:00Z")}},
       "2026-01-05T10:00Z",
       "2026-01-05T11:00Z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A copy is needed because every row gets the same id added, and a record with an empty id is
    // rejected, as the fields test shows.
    Json record = row.record;
    record["id"] = "appt-1";
    const auto appointment = normaliseAppointment(record, recordNow);
    // An empty expected start marks a rejected record, so only the absence of a result is checked
    // for it.
    if (std::string_view(row.start).empty()) {
      EXPECT_FALSE(appointment);
      continue;
    }
    ASSERT_TRUE(appointment);
    EXPECT_EQ(utcText(appointment->start), row.start);
    EXPECT_EQ(utcText(appointment->end), row.end);
  }
}

TEST(CalendarRecords, FillsCutsAndBoundsFields)
{
  // The 250-character title is expected cut to 200 and the notes cut to 5000, while the over-long
  // raw text is emptied rather than cut. Only the numeric exdates 1000 and 2000 survive, and the
  // rule is trimmed. A non-numeric recurrenceId leaves the appointment a series master.
  const Json record{{"id", "appt-9"},
                    {"start", 1000},
                    {"end", 2000},
                    {"title", std::string(150, 'a') + std::string(100, 'b')},
                    {"notes", std::string(6000, 'n')},
                    {"rrule", "  FREQ=DAILY  "},
                    {"exdates", Json::array({1000, "x", nullptr, 2000})},
                    {"raw", std::string(50001, 'r')},
                    {"timezone", "BEGIN:VTIMEZONE"},
                    {"recurrenceId", "soon"}};
  const auto appointment = normaliseAppointment(record, recordNow);
  ASSERT_TRUE(appointment);
  // With no uid in the record, one is built from the id and a fixed suffix; with no calendarId,
  // the appointment belongs to the local calendar.
  EXPECT_EQ(appointment->uid, "appt-9@tallyhour");
  EXPECT_EQ(appointment->calendarId, "local");
  EXPECT_EQ(appointment->title.size(), 200U);
  EXPECT_EQ(appointment->notes.size(), 5000U);
  EXPECT_EQ(appointment->rrule, "FREQ=DAILY");
  EXPECT_THAT(appointment->exdates, ::testing::ElementsAre(1000, 2000));
  EXPECT_TRUE(appointment->raw.empty());
  EXPECT_EQ(appointment->timezone, "BEGIN:VTIMEZONE");
  EXPECT_FALSE(appointment->recurrenceId);
  EXPECT_EQ(appointment->createdAt, recordNow);
  EXPECT_TRUE(appointment->isMaster());
  // An empty id rejects the record even though its times are valid.
  EXPECT_FALSE(normaliseAppointment(Json{{"id", ""}, {"start", 1}, {"end", 2}}, recordNow));

  Json many = record;
  many["exdates"] = Json::array();
  // 600 exdates are expected capped at 500 entries.
  for (int i = 0; i < 600; ++i)
    many["exdates"].push_back(i);
  EXPECT_EQ(normaliseAppointment(many, recordNow)->exdates.size(), 500U);
  // Round trip: normalising the serialised result again must give identical JSON, so normalisation
  // changes nothing in its own output.
  const auto back = normaliseAppointment(toJson(*appointment), recordNow);
  ASSERT_TRUE(back);
  EXPECT_EQ(toJson(*back), toJson(*appointment));
}

TEST(CalendarRecords, OccurrenceIdsNameTheirMaster)
{
  EXPECT_EQ(occurrenceId("appt-1-ab", 1767600000000), "appt-1-ab~1767600000000");
  // The master id is everything before the last '~', so an id that itself contains '~' still
  // splits correctly.
  EXPECT_EQ(masterIdOf("a~b~1767600000000"), "a~b");
  EXPECT_EQ(masterIdOf("appt-1"), "appt-1");
  EXPECT_EQ(occurrenceStartOf("appt-1~1767600000000"), 1767600000000);
  EXPECT_FALSE(occurrenceStartOf("appt-1"));
  // A suffix that is not all digits gives no start.
  EXPECT_FALSE(occurrenceStartOf("appt-1~12x"));
}

TEST(CalendarRecords, CalendarsKeepTheLocalOneFirstWithPaletteColours)
{
  // The second cal-1 and the entry without an id are dropped. The local calendar moves to the
  // front although it is listed second, and names are trimmed.
  const auto calendars = calendarList(Json::parse(R"([
    {"id": "cal-1", "name": "  Team  ", "color": "#ff0000", "source": "caldav", "readOnly": true},
    {"id": "local", "name": "Home", "color": "#808080", "visible": false, "readOnly": true},
    {"id": "cal-1", "name": "again"},
    {"name": "no id"}
  ])"));
  ASSERT_EQ(calendars.size(), 2U);
  EXPECT_EQ(calendars[0].id, "local");
  EXPECT_EQ(calendars[0].color, "blue");
  EXPECT_FALSE(calendars[0].visible);
  // The local calendar keeps visible false from its record but not readOnly true.
  EXPECT_FALSE(calendars[0].readOnly);
  EXPECT_EQ(calendars[1].name, "Team");
  EXPECT_EQ(calendars[1].color, "red");
  EXPECT_TRUE(calendars[1].readOnly);
  // With no records at all the list still holds a local calendar, with an empty name.
  EXPECT_EQ(calendarList(Json::array()).front().name, "");

  struct Colour {
    const char* given;
    const char* palette;
  };
  // Hex colours map to a named palette colour by hue, and a palette name passes through unchanged.
  // An unknown name, a five-digit hex and the grey #808080 all give blue.
  for (const Colour row : {Colour{"#808080", "blue"}, Colour{"#ff0000", "red"}, Colour{"#0099cc", "teal"},
                           Colour{"#55ff00", "yellow"}, Colour{"#ff8000", "orange"},
                           Colour{"#00ffcc", "teal"}, Colour{"#00ffaa", "green"}, Colour{"teal", "teal"},
                           Colour{"#ff00aa", "pink"}, Colour{"mauve", "blue"}, Colour{"#12345", "blue"}}) {
    SCOPED_TRACE(row.given);
    EXPECT_EQ(paletteColor(row.given), row.palette);
  }
  // #0099cc (hue 195) and #55ff00 (hue 100) lie exactly between two palette hues: the earlier one.

  const std::vector<CalendarRecord> writable{
      {.id = "local"}, {.id = "cal-2"}, {.id = "cal-3", .readOnly = true}};
  // The stored default is used only when it names a writable calendar in the list. A read-only or
  // unknown id, or no settings at all, fall back to local.
  EXPECT_EQ(defaultCalendarId(Json{{"defaultCalendarId", "cal-2"}}, writable), "cal-2");
  EXPECT_EQ(defaultCalendarId(Json{{"defaultCalendarId", "cal-3"}}, writable), "local");
  EXPECT_EQ(defaultCalendarId(Json{{"defaultCalendarId", "cal-gone"}}, writable), "local");
  EXPECT_EQ(defaultCalendarId(nullptr, writable), "local");
}

TEST(CalendarRepeatForm, ReadsRulesIntoTheSimpleForm)
{
  struct Row {
    const char* rule;
    RepeatKind kind;
    std::vector<int> days;
    const char* until; // "" for none
  };
  // Only rules the simple form can show get a named kind: a DAILY, WEEKLY, MONTHLY or YEARLY
  // frequency, plain BYDAY only with WEEKLY, and an optional valid UNTIL. INTERVAL, COUNT,
  // BYMONTHDAY, ordinal BYDAY, BYDAY on MONTHLY, a malformed or out-of-range UNTIL, HOURLY and
  // unreadable text give custom. Days count from Monday as 0 and come back sorted and
  // deduplicated, so WE,MO,WE reads as {0, 2}. Exactly Monday to Friday reads as weekdays, and
  // lowercase keys are accepted.
  const std::vector<Row> rows = {
      {"", RepeatKind::none, {}, ""},
      {"FREQ=DAILY", RepeatKind::daily, {}, ""},
      {"FREQ=WEEKLY;BYDAY=FR,TH,WE,TU,MO", RepeatKind::weekdays, {0, 1, 2, 3, 4}, ""},
      {"FREQ=WEEKLY;BYDAY=WE,MO,WE", RepeatKind::weekly, {0, 2}, ""},
      {"FREQ=WEEKLY", RepeatKind::weekly, {}, ""},
      {"FREQ=MONTHLY;UNTIL=20261231T225959Z", RepeatKind::monthly, {}, "2026-12-31"},
      {"freq=yearly;until=20270101", RepeatKind::yearly, {}, "2027-01-01"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO", RepeatKind::custom, {}, ""},
      {"FREQ=DAILY;COUNT=5", RepeatKind::custom, {}, ""},
      {"FREQ=MONTHLY;BYMONTHDAY=15", RepeatKind::custom, {}, ""},
      {"FREQ=WEEKLY;BYDAY=1MO", RepeatKind::custom, {}, ""},
      {"FREQ=MONTHLY;BYDAY=MO", RepeatKind::custom, {}, ""},
      {"FREQ=DAILY;UNTIL=2026", RepeatKind::custom, {}, ""},
      {"FREQ=DAILY;UNTIL=20261399", RepeatKind::custom, {}, ""},
      {"FREQ=HOURLY", RepeatKind::custom, {}, ""},
      {"FREQ=DAILY;UNTIL=70181108T225959Z", RepeatKind::custom, {}, ""},
      {"nonsense", RepeatKind::custom, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const RepeatForm form = readRepeatForm(row.rule);
    EXPECT_EQ(name(form.kind), name(row.kind));
    // A custom form's days are not compared.
    if (form.kind != RepeatKind::custom)
      EXPECT_EQ(form.days, row.days);
    EXPECT_EQ(form.until ? dateText(*form.until) : std::string(), row.until);
  }
}

TEST(CalendarRepeatForm, WritesTheFormWithUntilInTheAppointmentsTerms)
{
  const ZoneScope zone("Europe/Berlin");
  Appointment timed;
  timed.start = utc("2026-01-07T08:00Z"); // a Wednesday
  timed.end = timed.start + 3'600'000;
  Appointment allDay = timed;
  allDay.allDay = true;
  Appointment zoned = timed;
  // Zoned appointments write UNTIL in UTC derived from their own zone instead of the machine zone.
  zoned.tzid = "America/New_York";
  const LocalDate end{2026, 6, 30};
  struct Row {
    RepeatForm form;
    const Appointment* appointment;
    const char* rule;
  };
  // None and custom write an empty rule. Weekly without days uses the start's weekday, WE here,
  // and given days come out Monday first. UNTIL follows the appointment: a plain date for all-day,
  // a floating local end of day for timed, and for a zoned one the end of day in its zone
  // converted to UTC. For example, 23:59:59 on 30 June in New York, UTC-4 in summer, is 03:59:59Z
  // on 1 July.
  const std::vector<Row> rows = {
      {{.kind = RepeatKind::none}, &timed, ""},
      {{.kind = RepeatKind::custom}, &timed, ""},
      {{.kind = RepeatKind::daily}, &timed, "FREQ=DAILY"},
      {{.kind = RepeatKind::weekdays}, &timed, "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"},
      {{.kind = RepeatKind::weekly, .days = {4, 0}}, &timed, "FREQ=WEEKLY;BYDAY=MO,FR"},
      {{.kind = RepeatKind::weekly}, &timed, "FREQ=WEEKLY;BYDAY=WE"},
      {{.kind = RepeatKind::monthly, .until = end}, &allDay, "FREQ=MONTHLY;UNTIL=20260630"},
      {{.kind = RepeatKind::yearly, .until = end}, &timed, "FREQ=YEARLY;UNTIL=20260630T235959"},
      {{.kind = RepeatKind::daily, .until = end}, &zoned, "FREQ=DAILY;UNTIL=20260701T035959Z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(writeRepeatForm(row.form, *row.appointment), row.rule);
  }
  // Each named kind must survive a round trip: reading the written rule back, with its
  // appointment, gives the same kind and until date.
  for (const Row& row : rows)
    if (row.form.kind != RepeatKind::none && row.form.kind != RepeatKind::custom) {
      SCOPED_TRACE(row.rule);
      const RepeatForm back = readRepeatForm(row.rule, row.appointment); // the simple form reads back
      EXPECT_EQ(name(back.kind), name(row.form.kind));
      EXPECT_EQ(back.until, row.form.until);
    }
}

} // namespace
} // namespace tallyhour::calendar
