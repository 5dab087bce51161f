/*
 * Checks that series written by writeIcs expand the same in an independent iCalendar
 * implementation. It writes appointments covering a zoned weekly series with exclusions on both
 * sides of clock changes, a moved occurrence, a monthly New York series, a floating daily series,
 * a yearly all-day series and a plain event. It expands them with expandRange and with a Python
 * script beside this source that reads the written file. Both sides produce lines "uid start end"
 * in milliseconds, and the lists must match exactly.
 */
#include "plugins/calendar/expansion.hpp"
#include "plugins/calendar/ics.hpp"

#include "calendar_times.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace tallyhour::calendar {
namespace {

using tallyhour::testing::utc;
using tallyhour::testing::ZoneScope;

// The script is found next to this source file via __FILE__.
const std::filesystem::path interopScript = std::filesystem::path(__FILE__).parent_path() / "expand_ics.py";

// What Debian's python3-icalendar and python3-recurring-ical-events make of a file.
std::vector<std::string> expandedByPython(const std::filesystem::path& file, Time from, Time to)
{
  // stderr is merged with 2>&1, so a Python error becomes output lines that show in the mismatch
  // message.
  const std::string command = "/usr/bin/python3 '" + interopScript.string() + "' '" + file.string() + "' " +
                              std::to_string(from) + " " + std::to_string(to) + " 2>&1";
  // pclose closes the pipe when the pointer goes out of scope. If popen fails the pointer is null,
  // nothing is read, and the empty list fails the comparison.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<std::string> lines;
  std::array<char, 512> line{};
  // fgets reads at most 511 characters per call, so a longer line would arrive as several entries.
  while (pipe && std::fgets(line.data(), line.size(), pipe.get())) {
    std::string text(line.data());
    if (!text.empty() && text.back() == '\n')
      text.pop_back();
    lines.push_back(text);
  }
  return lines;
}

Appointment interopAppointment(std::string id, Time start, Time end)
{
  Appointment appointment;
  appointment.id = id;
  appointment.uid = id + "@tallyhour";
  appointment.title = id;
  appointment.start = start;
  appointment.end = end;
  appointment.updatedAt = start;
  return appointment;
}

TEST(CalendarInterop, WrittenSeriesExpandAlikeInAnotherImplementation)
{
  const ZoneScope zone("Europe/Berlin");
  std::vector<Appointment> appointments;
  Appointment weekly =
      interopAppointment("weekly-berlin", utc("2026-01-05T08:00Z"), utc("2026-01-05T09:00Z"));
  weekly.rrule = "FREQ=WEEKLY;BYDAY=MO,TH";
  weekly.tzid = "Europe/Berlin";
  // Both exclusions are Mondays at 09:00 local: 30 March 07:00Z in summer time, 2 November 08:00Z
  // in winter time.
  weekly.exdates = {utc("2026-03-30T07:00Z"), utc("2026-11-02T08:00Z")};
  appointments.push_back(weekly);
  Appointment moved = interopAppointment("moved", utc("2026-04-02T12:00Z"), utc("2026-04-02T13:00Z"));
  moved.uid = weekly.uid;
  moved.tzid = "Europe/Berlin";
  // Replaces the Thursday 2 April slot at 09:00 summer time (07:00Z) by sharing the weekly series'
  // uid.
  moved.recurrenceId = utc("2026-04-02T07:00Z");
  appointments.push_back(moved);
  Appointment newYork = interopAppointment("monthly-ny", utc("2026-01-31T14:00Z"), utc("2026-01-31T14:30Z"));
  // Starts on 31 January at 09:00 New York time (14:00Z). Under RFC 5545, months without a 31st
  // yield no occurrence.
  newYork.rrule = "FREQ=MONTHLY;UNTIL=20261201T045959Z";
  newYork.tzid = "America/New_York";
  appointments.push_back(newYork);
  Appointment floating =
      interopAppointment("daily-floating", utc("2026-03-26T06:30Z"), utc("2026-03-26T07:00Z"));
  // Zone-less, so it stays at 07:30 local while the six days cross the March change, shifting its
  // UTC time by an hour.
  floating.rrule = "FREQ=DAILY;COUNT=6";
  appointments.push_back(floating);
  Appointment allDay =
      interopAppointment("yearly-all-day", utc("2025-10-24T22:00Z"), utc("2025-10-25T23:00Z"));
  allDay.allDay = true;
  allDay.rrule = "FREQ=YEARLY;UNTIL=20271231";
  appointments.push_back(allDay);
  appointments.push_back(interopAppointment("plain", utc("2026-06-01T10:00Z"), utc("2026-06-01T11:00Z")));

  const auto file =
      std::filesystem::temp_directory_path() / ("calendar-interop-" + std::to_string(::getpid()) + ".ics");
  // Binary mode writes the CRLF line ends exactly as writeIcs produced them.
  std::ofstream(file, std::ios::binary) << writeIcs(appointments, "Interop", utc("2026-01-01T00:00Z"));
  const Time from = utc("2026-01-01T00:00Z");
  const Time to = utc("2027-01-01T00:00Z");
  std::vector<std::string> ours;
  for (const Shown& shown : expandRange(appointments, from, to)) {
    const std::string uid = shown.source->uid;
    ours.push_back(uid + " " + std::to_string(shown.start) + " " + std::to_string(shown.end));
  }
  // Sorts by the text from the first space, that is start then end as decimal strings, which
  // orders equal-length numbers numerically. The script's output must arrive in that order.
  std::ranges::sort(ours, {}, [](const std::string& line) { return line.substr(line.find(' ')); });
  const auto theirs = expandedByPython(file, from, to);
  // The file is removed before the assertions, so a failure leaves no file behind.
  std::filesystem::remove(file);
  // Guards against both sides being empty and matching trivially.
  EXPECT_GT(ours.size(), 100U);
  EXPECT_THAT(theirs, ::testing::ElementsAreArray(ours));
}

} // namespace
} // namespace tallyhour::calendar
