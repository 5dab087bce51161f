#pragma once

#include "core/calendar/local_date.hpp"
#include "core/model/model.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The calendar-week export read as events: the file's bytes (size checked before reading), their
// text encoding, the CSV records, the header and the checks of each record.
namespace tallyhour::calendar_import {

// The largest file read: 50 MB.
inline constexpr std::size_t maxCsvBytes = 52'428'800;

// Why a file as a whole yields nothing.
enum class FileProblem { tooLarge, unreadable, noData, header };

// Why one record was skipped; the first failing check of the record decides.
enum class LineProblem { columnCount, date, time, endNotAfterStart };

struct LineError {
  std::size_t line = 0; // the record's number; the header is record 1
  LineProblem problem = LineProblem::columnCount;
  std::string value; // the offending field, trimmed (date and time checks)

  bool operator==(const LineError&) const = default;
};

enum class TextEncoding { utf8, windows1252 };

struct CalendarEvent {
  std::size_t record = 0;
  LocalDate date{};
  std::string title; // without "Canceled:" and " [truncated]"
  std::string organizer;
  std::string status;
  Time start = 0;      // the local date and start time
  Time durationMs = 0; // end instant minus start instant
  bool cancelled = false;
  bool allDay = false;

  // The entry's note: the title, with the organizer in parentheses after it when there is one.
  std::string note() const;

  bool operator==(const CalendarEvent&) const = default;
};

struct CalendarCsv {
  std::optional<FileProblem> problem; // set: nothing else was read
  TextEncoding encoding = TextEncoding::utf8;
  std::vector<CalendarEvent> events;
  std::vector<LineError> errors;
};

// The bytes of the file, unless it is larger than maxCsvBytes (checked before anything is read) or
// cannot be read.
struct FileBytes {
  std::optional<FileProblem> problem;
  std::string bytes;
};
FileBytes readCsvFile(const std::filesystem::path& path);

// Reads a calendar-week export: UTF-8 (a leading byte-order mark dropped), or Windows-1252 when the
// bytes are not UTF-8. Times are in the machine's local time zone; a wall-clock time the clock skips
// is invalid, and durations are measured between instants, so a summer-time change counts.
CalendarCsv readCalendarCsv(std::string_view bytes);

// The text as UTF-8, and the encoding it was read in.
struct DecodedText {
  std::string text;
  TextEncoding encoding = TextEncoding::utf8;
};
DecodedText decodeCsvText(std::string_view bytes);

// The records of a CSV text: fields split at commas outside quotes, records at line feeds; carriage
// returns outside quotes dropped; `""` inside quotes is one quote. A last record without a line feed
// counts; an empty text has none.
std::vector<std::vector<std::string>> csvRecords(std::string_view text);

// The week a file name names, when it ends in calendar_weekWW_YYYY.csv (any case).
struct NamedWeek {
  int week = 0;
  int year = 0;
};
std::optional<NamedWeek> weekOfFileName(std::string_view fileName);

} // namespace tallyhour::calendar_import
