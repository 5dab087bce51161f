/*
 * Turns a calendar export CSV into CalendarEvent values and per-record errors. readCsvFile brings
 * in the bytes under a size cap. They are decoded as UTF-8, or else as Windows-1252 into UTF-8,
 * and CsvReader splits them into records. readCalendarCsv requires a header as the first non-blank
 * record and converts each later row. Each row's local date and HH:MM times become instants
 * through a LocalTimes cache that works each date out once. weekOfFileName separately reads a week
 * and a year from a file name of a fixed pattern.
 */
#include "plugins/calendar-import/calendar_csv.hpp"

#include "core/base/text.hpp"
#include "core/calendar/day_layout.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <unordered_map>

namespace tallyhour::calendar_import {
namespace {

// Matched case-insensitively after trimming; data rows must have exactly this many fields too.
constexpr std::array<std::string_view, 8> headerColumns = {
    "date", "day", "title", "organizer/location", "start time", "end time", "status", "notes"};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The characters of Windows-1252 at 0x80 … 0x9F; the five bytes it leaves undefined keep their
// own code point, as browsers read them.
constexpr std::array<char32_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one to three bytes, which covers the code points below 0x10000 that the decoder passes;
// 0xE9, for instance, becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t code)
{
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view text)
{
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and 0x80 to 0xBF are
    // continuation bytes, so both fall to the rejecting branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // After 0xE0 the second byte must be at least 0xA0, which keeps out overlong forms; after
      // 0xED it must be at most 0x9F, which keeps out the surrogates.
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // After 0xF0 the second byte must be at least 0x90; after 0xF4 it must be at most 0x8F,
      // which stops at U+10FFFF.
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    // The length test comes first, so a sequence cut off at the end is rejected before its bytes
    // are read.
    if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
      return false;
    // The third and fourth bytes only need to be plain continuation bytes.
    for (std::size_t k = 2; k < length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
        return false;
    }
    i += length;
  }
  return true;
}

std::string windows1252ToUtf8(std::string_view bytes)
{
  std::string out;
  // Bytes at 0x80 and above grow to two or three bytes, so an eighth extra is reserved as an
  // estimate.
  out.reserve(bytes.size() + bytes.size() / 8);
  // Bytes below 0x80 are copied as they are, 0x80 to 0x9F go through the table, and 0xA0 to 0xFF
  // are their own code points.
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80)
      out += byte;
    else if (code < 0xA0)
      appendUtf8(out, windows1252High[code - 0x80]);
    else
      appendUtf8(out, code);
  }
  return out;
}

// The text of the bytes: a view of them without a byte-order mark when they are UTF-8, else their
// Windows-1252 characters converted into `converted`.
std::string_view decodedView(std::string_view bytes, std::string& converted, TextEncoding& encoding)
{
  // The mark is removed before the UTF-8 test, so neither the view nor the converted text starts
  // with it. The returned view points into `bytes` or into `converted`, so both must outlive it.
  if (bytes.starts_with(byteOrderMark))
    bytes.remove_prefix(byteOrderMark.size());
  if (isUtf8(bytes)) {
    encoding = TextEncoding::utf8;
    return bytes;
  }
  encoding = TextEncoding::windows1252;
  converted = windows1252ToUtf8(bytes);
  return converted;
}

char lowerAscii(char c)
{
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is lowered, so `lower` must already be lower-case ASCII; all other bytes must match
// exactly.
bool equalsIgnoringCase(std::string_view text, std::string_view lower)
{
  if (text.size() != lower.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lowerAscii(text[i]) != lower[i])
      return false;
  }
  return true;
}

bool startsIgnoringCase(std::string_view text, std::string_view lower)
{
  return text.size() >= lower.size() && equalsIgnoringCase(text.substr(0, lower.size()), lower);
}

bool containsIgnoringCase(std::string_view text, std::string_view lower)
{
  if (lower.size() > text.size())
    return false;
  for (std::size_t i = 0; i + lower.size() <= text.size(); ++i) {
    // The first-character test skips most start positions before the full comparison.
    if (lowerAscii(text[i]) == lower[0] && equalsIgnoringCase(text.substr(i, lower.size()), lower))
      return true;
  }
  return false;
}

bool isBlank(const std::vector<std::string>& fields)
{
  // A record with no fields counts as blank.
  for (const auto& field : fields) {
    // An ASCII character other than white space settles it without trimming.
    const bool printable = std::ranges::any_of(field, [](char c) {
      return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x7F;
    });
    if (printable || !trim(field).empty())
      return false;
  }
  return true;
}

bool isHeader(const std::vector<std::string>& fields)
{
  if (fields.size() != headerColumns.size())
    return false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!equalsIgnoringCase(trim(fields[i]), headerColumns[i]))
      return false;
  }
  return true;
}

// The number a run of ASCII digits writes.
std::optional<int> numberOf(std::string_view digits)
{
  // An empty run gives 0; the callers pass fixed-width slices.
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

// Minutes of the day of "HH:MM" (two digits each, 00–23 and 00–59).
std::optional<int> minutesOf(std::string_view text)
{
  // "09:30" gives 570; "9:30" fails on length and "24:00" fails on the range.
  if (text.size() != 5 || text[2] != ':')
    return std::nullopt;
  for (const std::size_t i : {0, 1, 3, 4}) {
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  if (hours > 23 || minutes > 59)
    return std::nullopt;
  return hours * 60 + minutes;
}

// The instants of wall-clock times, worked out once per day: on a day of 24 hours without a
// change of the clock a time is its minutes after midnight; on the day of a summer-time change
// each time is converted and checked on its own.
class LocalTimes {
public:
  // nullopt for a time the clock skips on that day.
  std::optional<Time> instant(LocalDate date, int minutes)
  {
    const Day& day = dayOf(date);
    // On a regular day, 570 minutes becomes midnight plus 570 × 60,000 = 34,200,000 ms.
    if (day.regular)
      return day.midnight + Time{minutes} * 60'000;
    const int hour = minutes / 60;
    const int minute = minutes % 60;
    // On an irregular day the time is converted and then read back. If the instant lands on
    // another date or clock time, the clock skipped that time, and nullopt is returned.
    const Time instant = localInstant(date, hour, minute);
    const auto [onDate, clock] = localDateAndClockOf(instant);
    if (onDate != date || clock.hour != hour || clock.minute != minute)
      return std::nullopt;
    return instant;
  }

private:
  struct Day {
    Time midnight = 0;
    bool regular = false;
  };

  const Day& dayOf(LocalDate date)
  {
    // Packs the date into one number. Months up to 12 times 32 stay below 512, and days stay below
    // 32, so distinct dates never share a key.
    const std::uint32_t key = static_cast<std::uint32_t>(date.year) * 512U +
                              static_cast<std::uint32_t>(date.month) * 32U +
                              static_cast<std::uint32_t>(date.day);
    const auto found = days_.find(key);
    if (found != days_.end())
      return found->second;
    Day day;
    day.midnight = localMidnight(date);
    const Time next = localMidnight(addDays(date, 1));
    const auto [midnightDate, clock] = localDateAndClockOf(day.midnight);
    // A day counts as regular only when the next midnight is exactly 24 hours later, midnight
    // reads back as 00:00 of this date, and noon falls 12 hours after it. Any other day takes the
    // slower path in instant.
    day.regular = next - day.midnight == Time{86'400'000} && midnightDate == date && clock.hour == 0 &&
                  clock.minute == 0 && localClockOf(day.midnight + 43'200'000).hour == 12;
    // Elements of an unordered_map do not move on rehash, so the returned reference stays valid
    // after later inserts.
    return days_.emplace(key, day).first->second;
  }

  std::unordered_map<std::uint32_t, Day> days_;
};

// The title without a leading "Canceled:" (which marks the event) and a trailing " [truncated]".
std::string cleanTitle(std::string_view field, bool& cancelled)
{
  std::string title = trim(field);
  constexpr std::string_view cancelledMark = "canceled:";
  // Only ever sets the flag, so the caller's value stands otherwise. "canceled:  Standup
  // [truncated]" gives "Standup" and sets the flag.
  if (startsIgnoringCase(title, cancelledMark)) {
    cancelled = true;
    title = trim(std::string_view(title).substr(cancelledMark.size()));
  }
  constexpr std::string_view truncatedMark = " [truncated]";
  if (title.ends_with(truncatedMark))
    title = trim(std::string_view(title).substr(0, title.size() - truncatedMark.size()));
  return title;
}

// Reads CSV records one by one, reusing the fields of the last one.
class CsvReader {
public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  bool next(std::vector<std::string>& fields)
  {
    // A text ending in a newline yields no extra empty record, because the reader stops once the
    // position reaches the end.
    if (at_ >= text_.size())
      return false;
    std::size_t count = 0;
    const auto field = [&]() -> std::string& {
      // Field strings are reused from the previous record to keep their capacity; any extra fields
      // are cut at the end.
      if (count == fields.size())
        fields.emplace_back();
      std::string& current = fields[count++];
      current.clear();
      return current;
    };
    std::string* current = &field();
    bool quoted = false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (quoted) {
        if (c != '"') {
          // A run up to the next quote is taken as it is.
          const std::size_t end = text_.find('"', at_);
          const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
          current->push_back(c);
          current->append(text_.substr(at_, stop - at_));
          at_ = stop;
        } else if (at_ < text_.size() && text_[at_] == '"') {
          current->push_back('"');
          ++at_;
        } else {
          quoted = false;
        }
        continue;
      }
      // A quote opens quoting anywhere in a field, so a"b"c reads as abc.
      if (c == '"')
        quoted = true;
      else if (c == ',')
        current = &field();
      else if (c == '\n')
        break;
      else if (c != '\r')
        current->push_back(c);
    }
    // Shrinks the vector when this record has fewer fields than the last one.
    fields.resize(count);
    return true;
  }

private:
  std::string_view text_;
  std::size_t at_ = 0;
};

} // namespace

std::string CalendarEvent::note() const
{
  // With an organizer, the note is "title (organizer)", or "(organizer)" alone when the title is
  // empty.
  if (organizer.empty())
    return title;
  return title.empty() ? "(" + organizer + ")" : title + " (" + organizer + ")";
}

FileBytes readCsvFile(const std::filesystem::path& path)
{
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // The size is checked before reading, so an oversized file is never loaded.
  if (error)
    return {.problem = FileProblem::unreadable, .bytes = {}};
  if (size > maxCsvBytes)
    return {.problem = FileProblem::tooLarge, .bytes = {}};
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return {.problem = FileProblem::unreadable, .bytes = {}};
  FileBytes read;
  // One byte more than allowed tells a file that grew since its size was taken.
  read.bytes.resize(static_cast<std::size_t>(size) + 1);
  file.read(read.bytes.data(), static_cast<std::streamsize>(read.bytes.size()));
  // Tests bad() rather than fail(), because reading fewer bytes than asked sets the fail bit, and
  // that is the expected outcome here.
  if (file.bad())
    return {.problem = FileProblem::unreadable, .bytes = {}};
  // Shrinking to gcount also covers a file that shrank since its size was taken.
  read.bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (read.bytes.size() > maxCsvBytes)
    return {.problem = FileProblem::tooLarge, .bytes = {}};
  return read;
}

DecodedText decodeCsvText(std::string_view bytes)
{
  DecodedText decoded;
  const std::string_view text = decodedView(bytes, decoded.text, decoded.encoding);
  // A UTF-8 view points into the caller's bytes, so it is copied; the Windows-1252 text is already
  // in decoded.text.
  if (decoded.encoding == TextEncoding::utf8)
    decoded.text = std::string(text);
  return decoded;
}

std::vector<std::vector<std::string>> csvRecords(std::string_view text)
{
  std::vector<std::vector<std::string>> records;
  CsvReader reader(text);
  std::vector<std::string> fields;
  while (reader.next(fields))
    records.push_back(fields);
  return records;
}

CalendarCsv readCalendarCsv(std::string_view bytes)
{
  CalendarCsv read;
  // `converted` is declared before the reader and lives through the loop, because the reader's
  // view may point into it.
  std::string converted;
  CsvReader reader(decodedView(bytes, converted, read.encoding));
  std::vector<std::string> fields;
  // Every record counts, blank ones and the header included. Error numbers are therefore CSV
  // record numbers, which differ from file lines when a quoted field spans lines.
  std::size_t record = 0;
  bool headerSeen = false;
  LocalTimes times;
  while (reader.next(fields)) {
    ++record;
    if (isBlank(fields))
      continue;
    // The first non-blank record must be the header; otherwise the whole file fails with no events
    // and no line errors.
    if (!headerSeen) {
      if (!isHeader(fields)) {
        read.problem = FileProblem::header;
        return read;
      }
      headerSeen = true;
      continue;
    }
    if (fields.size() != headerColumns.size()) {
      read.errors.push_back({record, LineProblem::columnCount, {}});
      continue;
    }
    std::string dateField = trim(fields[0]);
    const auto date = parseLocalDate(dateField);
    if (!date) {
      read.errors.push_back({record, LineProblem::date, std::move(dateField)});
      continue;
    }
    std::string startField = trim(fields[4]);
    const auto startMinutes = minutesOf(startField);
    // The start is checked before the end, and each time error carries the trimmed field text that
    // failed.
    const auto start = startMinutes ? times.instant(*date, *startMinutes) : std::nullopt;
    if (!start) {
      read.errors.push_back({record, LineProblem::time, std::move(startField)});
      continue;
    }
    std::string endField = trim(fields[5]);
    const auto endMinutes = minutesOf(endField);
    const auto end = endMinutes ? times.instant(*date, *endMinutes) : std::nullopt;
    if (!end) {
      read.errors.push_back({record, LineProblem::time, std::move(endField)});
      continue;
    }
    // Both the clock minutes and the instants must rise. An event from 10:00 to 10:00 is rejected,
    // and so is one running past midnight, such as 23:00 to 01:00.
    if (*endMinutes <= *startMinutes || *end <= *start) {
      read.errors.push_back({record, LineProblem::endNotAfterStart, {}});
      continue;
    }
    CalendarEvent event;
    event.record = record;
    event.date = *date;
    event.title = cleanTitle(fields[2], event.cancelled);
    event.organizer = trim(fields[3]);
    event.status = trim(fields[6]);
    // A status of "canceled" in any case also marks the event, beside the title prefix.
    event.cancelled = event.cancelled || equalsIgnoringCase(event.status, "canceled");
    // The notes are searched untrimmed and case-insensitively for the marker anywhere in the
    // field.
    event.allDay = containsIgnoringCase(fields[7], "all day marker");
    event.start = *start;
    event.durationMs = *end - *start;
    read.events.push_back(std::move(event));
  }
  // Reached without a header only when every record was blank, or when there was none at all.
  if (!headerSeen)
    read.problem = FileProblem::noData;
  return read;
}

std::optional<NamedWeek> weekOfFileName(std::string_view fileName)
{
  constexpr std::string_view prefix = "calendar_week";
  // calendar_week + WW + _ + YYYY + .csv
  constexpr std::size_t length = prefix.size() + 2 + 1 + 4 + 4;
  if (fileName.size() < length)
    return std::nullopt;
  // Only the tail is matched, so any prefix, including a path, is allowed, and letters match in
  // any case. "Export_Calendar_Week07_" plus four digits and ".CSV" gives week 7 and that year.
  const std::string_view tail = fileName.substr(fileName.size() - length);
  if (!startsIgnoringCase(tail, prefix) || tail[prefix.size() + 2] != '_' ||
      !equalsIgnoringCase(tail.substr(length - 4), ".csv"))
    return std::nullopt;
  const auto week = numberOf(tail.substr(prefix.size(), 2));
  const auto year = numberOf(tail.substr(prefix.size() + 3, 4));
  if (!week || !year)
    return std::nullopt;
  return NamedWeek{*week, *year};
}

} // namespace tallyhour::calendar_import
