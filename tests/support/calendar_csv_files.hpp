#pragma once

// Calendar-week exports written the way a calendar writes them, for the import's tests, fuzz target
// and benchmark.

#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::testing {

inline constexpr std::string_view calendarCsvHeader =
    "Date,Day,Title,Organizer/Location,Start Time,End Time,Status,Notes\n";

// A field as a CSV writer puts it: quoted, with inner quotes doubled, when it holds a comma, a quote
// or a line break.
inline std::string csvField(std::string_view text)
{
  if (text.find_first_of(",\"\r\n") == std::string_view::npos)
    return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"')
      quoted += '"';
  }
  return quoted + "\"";
}

inline std::string csvLine(const std::vector<std::string>& fields)
{
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i)
    line += (i == 0 ? "" : ",") + csvField(fields[i]);
  return line + "\n";
}

// One event row: date, title, organizer, start, end, status, notes (the weekday is filled in).
inline std::string calendarRow(std::string_view date, std::string_view title, std::string_view organizer,
                               std::string_view start, std::string_view end,
                               std::string_view status = "Confirmed", std::string_view notes = "")
{
  return csvLine({std::string(date), "Monday", std::string(title), std::string(organizer), std::string(start),
                  std::string(end), std::string(status), std::string(notes)});
}

} // namespace tallyhour::testing
