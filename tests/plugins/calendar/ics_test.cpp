/*
 * Tests reading iCalendar text into events with readIcs, writing appointments back with writeIcs,
 * and importing a file into an AppointmentBook with readImport and applyImport. Most cases share
 * the text from sampleCalendars. It has folded lines, quoted and unquoted TZID parameters, a zone
 * with two standard-time rules, a moved occurrence, all-day and floating times, and two events
 * that must be skipped. Expected UTC values hold only while the ZoneScope makes Europe/Berlin the
 * local zone, because dates and zone-less times resolve in local time. The import fixture stores
 * into an in-memory store, so tests can inspect what the book wrote.
 */
#include "plugins/calendar/expansion.hpp"
#include "plugins/calendar/ics.hpp"
#include "plugins/calendar/ics_transfer.hpp"

#include "calendar_times.hpp"
#include "fixed_clock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallyhour::calendar {
namespace {

using tallyhour::testing::utc;
using tallyhour::testing::utcText;
using tallyhour::testing::ZoneScope;

// Fixed "now" passed to every read and write so results never depend on the wall clock; also used
// as updatedAt of written appointments.
constexpr Time icsNow = 1'767'225'600'000;

// Produces the CRLF line ends iCalendar uses: each '\n' gets a '\r' in front, so "A\nB\n" becomes
// "A\r\nB\r\n".
std::string crlf(std::string_view text)
{
  std::string out;
  for (const char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

// A zone with two summer-time rules, as some calendar programs write one.
constexpr std::string_view berlinZone = R"(BEGIN:VTIMEZONE
TZID:Europe/Berlin
BEGIN:DAYLIGHT
TZOFFSETFROM:+0100
TZOFFSETTO:+0200
TZNAME:CEST
DTSTART:19810329T020000
RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU
END:DAYLIGHT
BEGIN:STANDARD
TZOFFSETFROM:+0200
TZOFFSETTO:+0100
TZNAME:CET
DTSTART:19961027T030000
RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU
END:STANDARD
BEGIN:STANDARD
TZOFFSETFROM:+0200
TZOFFSETTO:+0100
TZNAME:CET
DTSTART:19810927T030000
RRULE:FREQ=YEARLY;UNTIL=19950924T010000Z;BYMONTH=9;BYDAY=-1SU
END:STANDARD
END:VTIMEZONE
)";

// Two VCALENDAR blocks back to back, so reading must go on past the first END:VCALENDAR. Of the
// eight events, six are readable and two (cancelled, no start) are to be skipped.
std::string sampleCalendars()
{
  // The zone text is concatenated before crlf runs, so its lines get CRLF ends as well.
  return crlf(std::string(R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Some Vendor//Desktop//EN
X-WR-CALNAME:Work
)") + std::string(berlinZone) +
              R"(BEGIN:VEVENT
UID:standup@example.org
DTSTAMP:20260101T000000Z
DTSTART;TZID="Europe/Berlin":20260105T090000
DTEND;TZID="Europe/Berlin":20260105T091500
RRULE:FREQ=WEEKLY;BYDAY=MO,WE
EXDATE;TZID=America/New_York:20260107T030000
SUMMARY:Stand-up with a long title that a calendar program folded over two li
 nes
LOCATION:Room 4
X-VENDOR-COLOR:blue
BEGIN:VALARM
ACTION:DISPLAY
DESCRIPTION:Reminder
TRIGGER:-PT10M
END:VALARM
ATTENDEE;CN=Ann:mailto:ann@example.org
END:VEVENT
BEGIN:VEVENT
UID:standup@example.org
DTSTAMP:20260101T000000Z
RECURRENCE-ID;TZID=Europe/Berlin:20260112T090000
DTSTART;TZID=Europe/Berlin:20260112T113000
DURATION:PT45M
SUMMARY:Stand-up (moved)
END:VEVENT
BEGIN:VEVENT
UID:holiday@example.org
DTSTAMP:20260101T000000Z
DTSTART;VALUE=DATE:20260101
SUMMARY:New Year
END:VEVENT
BEGIN:VEVENT
DTSTAMP:20260101T000000Z
DTSTART:20260110T100000Z
SUMMARY:No uid, no end
END:VEVENT
BEGIN:VEVENT
UID:cancelled@example.org
DTSTAMP:20260101T000000Z
STATUS:cancelled
DTSTART:20260110T100000Z
END:VEVENT
BEGIN:VEVENT
UID:nostart@example.org
SUMMARY:No start
END:VEVENT
END:VCALENDAR
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Another//Web//EN
BEGIN:VEVENT
UID:floating@example.org
DTSTAMP:20260101T000000Z
DTSTART:20260115T140000
DTEND:20260115T130000
SUMMARY:Floating, end before start
END:VEVENT
BEGIN:VEVENT
UID:trip@example.org
DTSTAMP:20260101T000000Z
DTSTART;VALUE=DATE:20260328
DURATION:P3D
SUMMARY:Trip
END:VEVENT
END:VCALENDAR
)");
}

// Looks an event up by exact title and throws if none matches, so a missing event fails with its
// title instead of dereferencing end().
const IcsEvent& eventWithTitle(const IcsRead& read, std::string_view title)
{
  const auto found =
      std::ranges::find_if(read.events, [&](const IcsEvent& e) { return e.appointment.title == title; });
  if (found == read.events.end())
    throw std::runtime_error("no event " + std::string(title));
  return *found;
}

TEST(CalendarIcs, ReadsEventsOfOtherProgramsStyles)
{
  // Berlin is UTC+1 in January, so 09:00 local reads as 08:00Z below.
  const ZoneScope zone("Europe/Berlin");
  const auto read = readIcs(sampleCalendars(), icsNow);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->events.size(), 6U);
  // Eight events in the text: six kept plus these two.
  EXPECT_EQ(read->skipped, 2); // cancelled, no start

  const Appointment& standup =
      eventWithTitle(*read, "Stand-up with a long title that a calendar program folded over two lines")
          .appointment;
  EXPECT_EQ(standup.uid, "standup@example.org");
  EXPECT_EQ(standup.tzid, "Europe/Berlin");
  EXPECT_THAT(standup.timezone, ::testing::HasSubstr("TZID:Europe/Berlin"));
  EXPECT_EQ(utcText(standup.start), "2026-01-05T08:00Z");
  EXPECT_EQ(utcText(standup.end), "2026-01-05T08:15Z");
  EXPECT_EQ(standup.rrule, "FREQ=WEEKLY;BYDAY=MO,WE");
  EXPECT_EQ(standup.location, "Room 4");
  // The exclusion is written in New York time, UTC-5, yet must land on the Wednesday 7 January
  // occurrence at 09:00 Berlin, which is 08:00Z.
  ASSERT_EQ(standup.exdates.size(), 1U);
  EXPECT_EQ(utcText(standup.exdates[0]), "2026-01-07T08:00Z"); // 03:00 in New York
  // Alarm, attendee and vendor lines have no field of their own and are kept in raw; the write
  // test later expects them back in the output.
  EXPECT_THAT(standup.raw, ::testing::HasSubstr("BEGIN:VALARM"));
  // Read events carry no local id; the caller assigns one when storing, as the loop below does.
  EXPECT_TRUE(standup.id.empty());

  const Appointment& moved = eventWithTitle(*read, "Stand-up (moved)").appointment;
  // RECURRENCE-ID keeps the original slot, 09:00 Berlin = 08:00Z, while the new start 11:30 Berlin
  // = 10:30Z plus PT45M ends at 11:15Z.
  EXPECT_EQ(utcText(*moved.recurrenceId), "2026-01-12T08:00Z");
  EXPECT_EQ(utcText(moved.end), "2026-01-12T11:15Z"); // DURATION

  const Appointment& holiday = eventWithTitle(*read, "New Year").appointment;
  EXPECT_TRUE(holiday.allDay);
  EXPECT_TRUE(holiday.tzid.empty());
  // A DATE value is local midnight: 1 January 00:00 CET is 31 December 23:00Z.
  EXPECT_EQ(utcText(holiday.start), "2025-12-31T23:00Z");
  EXPECT_EQ(utcText(holiday.end), "2026-01-01T23:00Z"); // no end: one day

  const IcsEvent& noUid = eventWithTitle(*read, "No uid, no end");
  // hasUid marks the event whose UID the file lacked; the import test shows such an event is
  // created again on each import.
  EXPECT_FALSE(noUid.hasUid);
  EXPECT_TRUE(noUid.appointment.tzid.empty());
  EXPECT_EQ(noUid.appointment.end - noUid.appointment.start, 30 * 60 * 1000); // no end: 30 minutes

  const Appointment& floating = eventWithTitle(*read, "Floating, end before start").appointment;
  // The zone-less 14:00 is read as Berlin local time, 13:00Z. DTEND 13:00 lies before the start,
  // so the end falls back to start plus 30 minutes, as for a missing end.
  EXPECT_EQ(utcText(floating.start), "2026-01-15T13:00Z"); // local time
  EXPECT_EQ(utcText(floating.end), "2026-01-15T13:30Z");

  const Appointment& trip = eventWithTitle(*read, "Trip").appointment;
  // 28 March 00:00 CET is 27 March 23:00Z. P3D counts local days to 31 March 00:00, which after
  // the switch to summer time on 29 March is 30 March 22:00Z; adding 72 hours would have given
  // 23:00Z.
  EXPECT_EQ(utcText(trip.end), "2026-03-30T22:00Z"); // three local days over the change

  // The series as read expands with its exclusion and its moved occurrence.
  std::vector<Appointment> stored;
  // Stores copies as "appt-1" to "appt-6" in read order, giving them the id that read events lack.
  for (const IcsEvent& event : read->events) {
    stored.push_back(event.appointment);
    stored.back().id = "appt-" + std::to_string(stored.size());
  }
  std::vector<std::string> starts;
  for (const Shown& shown : expandRange(stored, utc("2026-01-05T00:00Z"), utc("2026-01-15T00:00Z")))
    starts.push_back(utcText(shown.start));
  // In 5–15 January: Monday the 5th, Wednesday the 7th excluded, the zone-less event on the 10th,
  // Monday the 12th replaced by the moved occurrence at 10:30Z, and Wednesday the 14th. The
  // floating event starts exactly at the window end and is not shown.
  EXPECT_THAT(starts, ::testing::ElementsAre("2026-01-05T08:00Z", "2026-01-10T10:00Z", "2026-01-12T10:30Z",
                                             "2026-01-14T08:00Z"));
}

TEST(CalendarIcs, RefusesTextThatIsNotICalendar)
{
  // Empty text, plain text, an event without a calendar and an unterminated BEGIN. Each may either
  // fail with errorInvalidIcs or succeed with no events; "hello" is then pinned to failure.
  for (const std::string_view text : {"", "hello", "BEGIN:VEVENT\r\nEND:VEVENT\r\n", "BEGIN:VCALENDAR"}) {
    SCOPED_TRACE(text);
    const auto read = readIcs(text, icsNow);
    if (read)
      EXPECT_TRUE(read->events.empty());
    else
      EXPECT_EQ(read.error().code, errorInvalidIcs);
  }
  EXPECT_FALSE(readIcs("hello", icsNow));
}

TEST(CalendarIcs, BoundsTheEventsOfAFile)
{
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  // Every event is valid. The first maxIcsEvents are kept, and the three beyond the limit count as
  // skipped instead of failing the read.
  for (int i = 0; i < maxIcsEvents + 3; ++i)
    text += "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nDTSTART:20260101T100000Z\r\nEND:VEVENT\r\n";
  text += "END:VCALENDAR\r\n";
  const auto read = readIcs(text, icsNow);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->events.size(), static_cast<std::size_t>(maxIcsEvents));
  EXPECT_EQ(read->skipped, 3);
}

// Builds a zone-less appointment whose uid is derived from its id, with updatedAt fixed to icsNow.
Appointment writtenAppointment(std::string id, Time start, Time end)
{
  Appointment appointment;
  appointment.id = std::move(id);
  appointment.uid = appointment.id + "@tallyhour";
  appointment.start = start;
  appointment.end = end;
  appointment.updatedAt = icsNow;
  return appointment;
}

TEST(CalendarIcs, WritesValueFormsAndKeepsUnknownProperties)
{
  const ZoneScope zone("Europe/Berlin");
  const auto read = readIcs(sampleCalendars(), icsNow);
  ASSERT_TRUE(read);
  std::vector<Appointment> appointments;
  for (const IcsEvent& event : read->events) {
    appointments.push_back(event.appointment);
    appointments.back().id = "appt-" + std::to_string(appointments.size());
    // Gives the UID-less event a UID so the written file carries one for every event and the
    // read-back comparison by uid holds.
    if (appointments.back().uid.empty())
      appointments.back().uid = appointments.back().id + "@tallyhour";
  }
  Appointment plain = writtenAppointment("appt-plain", utc("2026-02-01T09:00Z"), utc("2026-02-01T10:00Z"));
  // Semicolon and comma must be escaped in iCalendar text; the read-back compares the title
  // unchanged.
  plain.title = "Plain; with, commas";
  appointments.push_back(plain);
  // A series with no tzid: 09:00Z is 10:00 Berlin, so it is expected as local floating time
  // "20260202T100000", and its exclusion as "20260203T100000".
  Appointment floatingSeries =
      writtenAppointment("appt-fs", utc("2026-02-02T09:00Z"), utc("2026-02-02T10:00Z"));
  floatingSeries.rrule = "FREQ=DAILY;COUNT=3";
  floatingSeries.exdates = {utc("2026-02-03T09:00Z")};
  appointments.push_back(floatingSeries);

  const std::string text = writeIcs(appointments, "My calendar", icsNow);
  EXPECT_THAT(text, ::testing::HasSubstr("PRODID:-//Tallyhour//Kalender//DE"));
  EXPECT_THAT(text, ::testing::HasSubstr("CALSCALE:GREGORIAN"));
  EXPECT_THAT(text, ::testing::HasSubstr("X-WR-CALNAME:My calendar"));
  // The stand-up keeps its zone and local time. Its exclusion, read in New York time, comes out in
  // Berlin time as 09:00.
  EXPECT_THAT(text, ::testing::HasSubstr("DTSTART;TZID=Europe/Berlin:20260105T090000"));
  EXPECT_THAT(text, ::testing::HasSubstr("EXDATE;TZID=Europe/Berlin:20260107T090000"));
  EXPECT_THAT(text, ::testing::HasSubstr("RECURRENCE-ID;TZID=Europe/Berlin:20260112T090000"));
  EXPECT_THAT(text, ::testing::HasSubstr("DTSTART;VALUE=DATE:20260101"));
  // A zone-less single appointment is expected in UTC with a trailing Z. The zone-less series two
  // lines down is expected without one, as the CRLF right after its value shows.
  EXPECT_THAT(text, ::testing::HasSubstr("DTSTART:20260201T090000Z"));
  EXPECT_THAT(text, ::testing::HasSubstr("DTSTART:20260202T100000\r\n")); // floating series
  EXPECT_THAT(text, ::testing::HasSubstr("EXDATE:20260203T100000\r\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("BEGIN:VALARM"));
  EXPECT_THAT(text, ::testing::HasSubstr("ATTENDEE;CN=Ann:mailto:ann@example.org"));
  EXPECT_THAT(text, ::testing::HasSubstr("X-VENDOR-COLOR:blue"));
  // Ends are written only as DTEND, including for the moved occurrence and the trip that were read
  // with DURATION.
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("DURATION")));
  const auto zoneAt = text.find("BEGIN:VTIMEZONE");
  EXPECT_NE(zoneAt, std::string::npos);
  // Several appointments use Berlin, but the zone definition appears once, and before the first
  // event.
  EXPECT_EQ(text.find("BEGIN:VTIMEZONE", zoneAt + 1), std::string::npos); // once
  EXPECT_LT(zoneAt, text.find("BEGIN:VEVENT"));

  // Read back: the same appointments.
  const auto again = readIcs(text, icsNow);
  ASSERT_TRUE(again) << again.error().message;
  ASSERT_EQ(again->events.size(), appointments.size());
  // Compares by index, so this relies on writeIcs keeping the order of its input.
  for (std::size_t i = 0; i < appointments.size(); ++i) {
    const Appointment& before = appointments[i];
    const Appointment& after = again->events[i].appointment;
    SCOPED_TRACE(before.title);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.title, before.title);
    EXPECT_EQ(after.start, before.start);
    EXPECT_EQ(after.end, before.end);
    EXPECT_EQ(after.allDay, before.allDay);
    EXPECT_EQ(after.rrule, before.rrule);
    EXPECT_EQ(after.exdates, before.exdates);
    EXPECT_EQ(after.recurrenceId, before.recurrenceId);
    EXPECT_EQ(after.tzid, before.tzid);
  }
}

TEST(CalendarIcsTransfer, ExportFileNames)
{
  struct Row {
    const char* name;
    const char* file;
  };
  // The rows show that runs of spaces and slashes become one '-', surrounding spaces and a
  // trailing '-' are dropped, non-ASCII letters stay, and names with nothing usable fall back to
  // "kalender.ics".
  for (const Row row :
       {Row{"My calendar", "My-calendar.ics"}, Row{"  Büro / Team  ", "Büro-Team.ics"},
        Row{"v1.2_final-", "v1.2_final.ics"}, Row{"***", "kalender.ics"}, Row{"", "kalender.ics"}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(exportFileName(row.name), row.file);
  }
}

class IcsImport : public ::testing::Test {
protected:
  // The local calendar in memory.
  class Memory final : public AppointmentStore {
  public:
    // Claims only the local calendar id.
    bool holds(std::string_view calendarId) const override { return calendarId == localCalendarId; }
    Result<std::vector<Appointment>> list() override { return items; }
    Result<Appointment> put(const Appointment& appointment) override
    {
      // put replaces by id: any item with the same id is erased first, then the new one is
      // appended at the end.
      std::erase_if(items, [&](const Appointment& item) { return item.id == appointment.id; });
      items.push_back(appointment);
      return appointment;
    }
    Result<void> remove(const Appointment& appointment) override
    {
      // Removing an id that is not stored still succeeds.
      std::erase_if(items, [&](const Appointment& item) { return item.id == appointment.id; });
      return {};
    }
    std::vector<Appointment> items;
  };

  // Members initialise in declaration order, so clock, ids, i18n and local exist before book is
  // built from them.
  ZoneScope zone{"Europe/Berlin"};
  tallyhour::testing::FixedClock clock{icsNow};
  IdGenerator ids{clock};
  I18n i18n{Language::en};
  Memory local;
  AppointmentBook book{{&local}, {clock, ids, i18n}};
};

TEST_F(IcsImport, ImportingTwiceCreatesOnlyEventsWithoutUidAgain)
{
  const auto first = readImport(sampleCalendars(), i18n, icsNow);
  ASSERT_TRUE(first);
  // Six readable events are created and the cancelled and start-less ones counted as skipped.
  const ImportCounts once = applyImport(book, *first);
  EXPECT_EQ(once.created, 6);
  EXPECT_EQ(once.updated + once.unchanged, 0);
  EXPECT_EQ(once.skipped, 2);
  const ImportCounts twice = applyImport(book, *readImport(sampleCalendars(), i18n, icsNow));
  // The five events with UIDs match their stored copies unchanged; the UID-less one cannot be
  // matched and is stored again, making seven items.
  EXPECT_EQ(twice.created, 1); // the event without UID
  EXPECT_EQ(twice.unchanged, 5);
  EXPECT_EQ(twice.updated, 0);
  EXPECT_EQ(local.items.size(), 7U);

  // A changed event updates the stored one in place.
  std::string changed = sampleCalendars();
  // 16 is the length of "SUMMARY:New Year", so only the title text is replaced.
  changed.replace(changed.find("SUMMARY:New Year"), 16, "SUMMARY:New Year's Day");
  const auto before = std::ranges::find(local.items, "holiday@example.org", &Appointment::uid)->id;
  // Feeds readIcs output straight to applyImport. The holiday is updated, and the UID-less event
  // is created a third time.
  const ImportCounts third = applyImport(book, *readIcs(changed, icsNow));
  EXPECT_EQ(third.updated, 1);
  EXPECT_EQ(third.created, 1);
  const auto holiday = std::ranges::find(local.items, "holiday@example.org", &Appointment::uid);
  // The update keeps the local id of the stored holiday.
  EXPECT_EQ(holiday->id, before);
  EXPECT_EQ(holiday->title, "New Year's Day");
}

TEST_F(IcsImport, RefusesBigAndBrokenFilesBeforeChangingAnything)
{
  // The limit is inclusive: exactly maxImportBytes passes, one byte more is refused.
  EXPECT_TRUE(checkImportSize(maxImportBytes, i18n));
  const auto tooLarge = checkImportSize(maxImportBytes + 1, i18n);
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().code, errorFileTooLarge);
  EXPECT_EQ(tooLarge.error().message, "The file is larger than 50 MB.");
  // readImport checks the size itself, before parsing: a too-large text of spaces reports
  // errorFileTooLarge, not errorInvalidIcs.
  EXPECT_EQ(readImport(std::string(maxImportBytes + 1, ' '), i18n, icsNow).error().code, errorFileTooLarge);

  const auto broken = readImport("not a calendar", i18n, icsNow);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "The file is not a valid iCalendar file (.ics).");
  // Neither refusal reached the store.
  EXPECT_TRUE(local.items.empty());
}

} // namespace
} // namespace tallyhour::calendar
