/*
 * Tests the calendar CSV reader and its helpers. readCalendarCsv turns bytes into events, line
 * errors, a file problem and the detected encoding; weekOfFileName reads a week and year from a
 * file name; csvRecords splits text built by the test writer csvLine; readCsvFile loads a file
 * under a size limit. Events and errors are compared as one-line texts, so a failing case prints
 * the whole list. The fixture fixes the process time zone first, because local dates, clock times
 * and the summer-time durations all depend on it.
 */
#include "plugins/calendar-import/calendar_csv.hpp"

#include "calendar_csv_files.hpp"
#include "test_environment.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>

namespace tallyhour::calendar_import {
namespace {

using testing::calendarCsvHeader;
using testing::calendarRow;

class CalendarCsvRead : public ::testing::Test {
protected:
  // Setting TZ and calling tzset before each test makes local-time conversions use Berlin rules,
  // including its summer-time switches.
  void SetUp() override
  {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
};

// An event as the table states it: record, note, local start, minutes, cancelled, all-day.
std::string describe(const CalendarEvent& event)
{
  // Splits the start instant into a local date and clock in the zone set by SetUp.
  const auto [date, clock] = localDateAndClockOf(event.start);
  // "YYYY-MM-DD HH:MM" needs sixteen characters plus the terminator, well inside 32.
  char start[32];
  std::snprintf(start, sizeof start, "%s %02d:%02d", dateText(date).c_str(), clock.hour, clock.minute);
  // For example "2 Standup @2026-11-16 09:00 15min": the division truncates, so 900000 ms gives
  // 15.
  return std::to_string(event.record) + " " + event.note() + " @" + start + " " +
         std::to_string(event.durationMs / 60'000) + "min" + (event.cancelled ? " cancelled" : "") +
         (event.allDay ? " all-day" : "");
}

std::string describe(const LineError& error)
{
  // The problem's enum value indexes this array, so its order has to follow the enum: a date
  // problem on record 3 with value 2026-02-30 prints "3 date 2026-02-30".
  static constexpr std::array<std::string_view, 4> names = {"columns", "date", "time", "end"};
  return std::to_string(error.line) + " " + std::string(names[static_cast<std::size_t>(error.problem)]) +
         (error.value.empty() ? "" : " " + error.value);
}

// Unless a case says otherwise, it expects no line errors, no file problem and UTF-8.
struct CsvCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> events;
  std::vector<std::string> errors = {};
  std::optional<FileProblem> problem = std::nullopt;
  TextEncoding encoding = TextEncoding::utf8;
};

TEST_F(CalendarCsvRead, ReadsTheCasesOfTheFormat)
{
  const std::string header(calendarCsvHeader);
  const std::string standup = calendarRow("2026-11-16", "Standup", "", "09:00", "09:15");
  // Numbers are record numbers, with the header as 1: a quoted line break keeps one record, so
  // Standup is still 3. In the check-order case, record 3 has a bad date and bad times but only
  // the date is reported. On 2026-03-29, 01:00 to 04:00 lasts 120 minutes because an hour is
  // skipped, and 02:30 does not exist; on 2026-10-25 the same span lasts 240.
  const std::vector<CsvCase> cases = {
      {"header in other letter case, blanks around",
       " DATE , day,TITLE,organizer/location,Start time,END TIME,status, Notes\n" + standup,
       {"2 Standup @2026-11-16 09:00 15min"}},
      {"a ninth header column",
       "Date,Day,Title,Organizer/Location,Start Time,End Time,Status,Notes,Extra\n" + standup,
       {},
       {},
       FileProblem::header},
      {"semicolons",
       "Date;Day;Title;Organizer/Location;Start Time;End Time;Status;Notes\n" + standup,
       {},
       {},
       FileProblem::header},
      {"tabs",
       "Date\tDay\tTitle\tOrganizer/Location\tStart Time\tEnd Time\tStatus\tNotes\n" + standup,
       {},
       {},
       FileProblem::header},
      {"a quoted comma, a doubled quote, an organizer",
       header + "2026-11-16,Monday,\"Review, part \"\"two\"\"\",Room 4,10:00,11:30,Tentative,\n",
       {"2 Review, part \"two\" (Room 4) @2026-11-16 10:00 90min"}},
      {"a quoted line break makes one record",
       header + "2026-11-16,Monday,\"Two\nlines\",,10:00,11:00,Confirmed,\"a\r\nb\"\n" + standup,
       {"2 Two\nlines @2026-11-16 10:00 60min", "3 Standup @2026-11-16 09:00 15min"}},
      {"CRLF and no final line feed",
       "Date,Day,Title,Organizer/Location,Start Time,End Time,Status,Notes\r\n"
       "2026-11-16,Monday,Standup,,09:00,09:15,Confirmed,\r\n"
       "2026-11-17,Tuesday,Planning,,13:00,14:00,Confirmed,",
       {"2 Standup @2026-11-16 09:00 15min", "3 Planning @2026-11-17 13:00 60min"}},
      {"a byte-order mark", "\xEF\xBB\xBF" + header + standup, {"2 Standup @2026-11-16 09:00 15min"}},
      {"Windows-1252 bytes",
       header + "2026-11-16,Monday,Call M\xFCller \x80,,09:00,09:30,Confirmed,\n",
       {"2 Call Müller € @2026-11-16 09:00 30min"},
       {},
       std::nullopt,
       TextEncoding::windows1252},
      {"blank records are skipped but counted",
       header + "\n , ,\n" + standup,
       {"4 Standup @2026-11-16 09:00 15min"}},
      {"record checks in order",
       header + "2026-11-16,Monday,Short,,09:00\n" +                    // 2: columns
           calendarRow("2026-02-30", "Bad day", "", "25:00", "24:00") + // 3: date first
           calendarRow("2026-11-16", "Late", "", "24:00", "24:30") +    // 4: start time
           calendarRow("2026-11-16", "Nine", "", "9:00", "10:00") +     // 5: one digit
           calendarRow("2026-11-16", "End", "", "10:00", "10:60") +     // 6: end time
           calendarRow("2026-11-16", "Night", "", "23:00", "00:30") +   // 7: across midnight
           calendarRow("2026-11-16", "Zero", "", "10:00", "10:00") +    // 8: empty
           standup,                                                     // 9
       {"9 Standup @2026-11-16 09:00 15min"},
       {"2 columns", "3 date 2026-02-30", "4 time 24:00", "5 time 9:00", "6 time 10:60", "7 end", "8 end"}},
      {"cancelled by status or title, all-day, truncated title",
       header + calendarRow("2026-11-16", "Board", "", "09:00", "10:00", "canceled") +
           calendarRow("2026-11-16", "CANCELED:  Lunch [truncated]", "", "12:00", "13:00") +
           calendarRow("2026-11-16", "Offsite", "", "00:00", "23:59", "Confirmed", "x ALL DAY MARKER y"),
       {"2 Board @2026-11-16 09:00 60min cancelled", "3 Lunch @2026-11-16 12:00 60min cancelled",
        "4 Offsite @2026-11-16 00:00 1439min all-day"}},
      {"summer time: durations between instants, the skipped hour invalid",
       header + calendarRow("2026-03-29", "Spring", "", "01:00", "04:00") +
           calendarRow("2026-03-29", "Gap", "", "02:30", "03:30") +
           calendarRow("2026-10-25", "Autumn", "", "01:00", "04:00"),
       {"2 Spring @2026-03-29 01:00 120min", "4 Autumn @2026-10-25 01:00 240min"},
       {"3 time 02:30"}},
      {"nothing but a header", header, {}},
      {"empty file", "", {}, {}, FileProblem::noData},
      {"a single blank record", " , \n", {}, {}, FileProblem::noData},
  };
  for (const auto& test : cases) {
    // Tags each failure with the case name, since all cases share one test.
    SCOPED_TRACE(test.name);
    const CalendarCsv read = readCalendarCsv(test.bytes);
    // Checked on every case, so a case expecting events also proves that no file problem was
    // raised.
    EXPECT_EQ(read.problem, test.problem);
    EXPECT_EQ(read.encoding, test.encoding);
    std::vector<std::string> events;
    for (const auto& event : read.events)
      events.push_back(describe(event));
    EXPECT_EQ(events, test.events);
    std::vector<std::string> errors;
    for (const auto& error : read.errors)
      errors.push_back(describe(error));
    EXPECT_EQ(errors, test.errors);
  }
}

TEST_F(CalendarCsvRead, FileNamesNameTheirWeek)
{
  // A full path and upper-case letters are accepted; the rejected names below differ by a
  // one-digit week, a hyphen, a missing prefix, an extra extension or non-digits.
  const auto week = weekOfFileName("/home/me/CALENDAR_WEEK47_2026.CSV");
  ASSERT_TRUE(week);
  EXPECT_EQ(week->week, 47);
  EXPECT_EQ(week->year, 2026);
  for (const std::string_view other :
       {"calendar_week4_2026.csv", "calendar_week47-2026.csv", "week47_2026.csv",
        "calendar_week47_2026.csv.txt", "calendar_weekXX_2026.csv"})
    EXPECT_FALSE(weekOfFileName(other)) << other;
}

// Fields a writer quotes come back as they went in, whatever they hold.
TEST_F(CalendarCsvRead, RecordsRoundTripThroughTheWriter)
{
  // A fixed seed makes the 200 rounds the same on every run.
  std::mt19937 random(20261116);
  // Picks are single bytes, so fields can also hold lone bytes of the two multi-byte letters,
  // which must pass through untouched.
  const std::string alphabet = "ab ,\"\r\n;\tü€";
  for (int round = 0; round < 200; ++round) {
    std::vector<std::vector<std::string>> written;
    std::string text;
    // One to five records, each of one to nine fields of zero to five characters.
    const int records = 1 + static_cast<int>(random() % 5);
    for (int r = 0; r < records; ++r) {
      std::vector<std::string> fields;
      const int count = 1 + static_cast<int>(random() % 9);
      for (int f = 0; f < count; ++f) {
        std::string field;
        for (int c = static_cast<int>(random() % 6); c > 0; --c)
          field += alphabet[random() % alphabet.size()];
        fields.push_back(field);
      }
      // A lone empty field writes an empty line, which reads as a record of one empty field too.
      text += testing::csvLine(fields);
      written.push_back(fields);
    }
    EXPECT_EQ(csvRecords(text), written) << text;
  }
}

class CalendarCsvFile : public CalendarCsvRead {
protected:
  // Binary mode writes the bytes without newline translation, and the temporary stream is flushed
  // and closed by the end of the statement, before any read.
  std::filesystem::path write(const std::string& name, const std::string& bytes)
  {
    const auto path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  testing::TempDir folder;
};

TEST_F(CalendarCsvFile, TheSizeIsCheckedBeforeReading)
{
  // One event whose notes fill the file up to the size wanted.
  const auto fileOf = [](std::size_t size) {
    std::string bytes =
        std::string(calendarCsvHeader) + "2026-11-16,Monday,Standup,,09:00,09:15,Confirmed,\"";
    // The two bytes left over are the closing quote and the line feed, so the file is exactly size
    // bytes long.
    bytes.append(size - bytes.size() - 2, 'x');
    return bytes + "\"\n";
  };
  // Exactly maxCsvBytes is accepted, read in full and still parses to one event.
  const FileBytes largest = readCsvFile(write("largest.csv", fileOf(maxCsvBytes)));
  EXPECT_FALSE(largest.problem);
  EXPECT_EQ(largest.bytes.size(), maxCsvBytes);
  EXPECT_EQ(readCalendarCsv(largest.bytes).events.size(), 1U);

  // One byte more is refused as tooLarge with no bytes returned.
  const FileBytes larger = readCsvFile(write("larger.csv", fileOf(maxCsvBytes + 1)));
  EXPECT_EQ(larger.problem, FileProblem::tooLarge);
  EXPECT_TRUE(larger.bytes.empty());

  const FileBytes missing = readCsvFile(folder.path() / "missing.csv");
  EXPECT_EQ(missing.problem, FileProblem::unreadable);
  // A directory is reported the same way as a missing file.
  EXPECT_EQ(readCsvFile(folder.path()).problem, FileProblem::unreadable);
}

} // namespace
} // namespace tallyhour::calendar_import
