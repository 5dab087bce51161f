// Feeds arbitrary bytes to the calendar-week CSV reader. Whatever the file holds, it yields either
// one file problem and nothing else, or events and line errors whose record numbers rise through the
// file, each record counted once; every text read is UTF-8, every event lasts, and the records
// written back by a CSV writer read as the same records.
#include "plugins/calendar-import/calendar_csv.hpp"

#include "calendar_csv_files.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace tallyhour::calendar_import {
namespace {

// Whether `text` is UTF-8 as the reader hands it on: every byte of a multi-byte character in place.
bool wellFormed(std::string_view text)
{
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size())
      return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        return false;
    }
    i += length;
  }
  return true;
}

void checkRead(std::string_view bytes)
{
  const CalendarCsv read = readCalendarCsv(bytes);
  if (read.problem && (!read.events.empty() || !read.errors.empty()))
    __builtin_trap();
  const auto records = csvRecords(decodeCsvText(bytes).text);
  std::size_t event = 0;
  std::size_t error = 0;
  std::size_t last = 1; // the header
  while (event < read.events.size() || error < read.errors.size()) {
    const bool takeEvent =
        error == read.errors.size() ||
        (event < read.events.size() && read.events[event].record < read.errors[error].line);
    const std::size_t record = takeEvent ? read.events[event++].record : read.errors[error++].line;
    if (record <= last || record > records.size())
      __builtin_trap();
    last = record;
  }
  for (const CalendarEvent& item : read.events) {
    if (item.durationMs <= 0 || !wellFormed(item.note()) || !wellFormed(item.status) ||
        records[item.record - 1].size() != 8)
      __builtin_trap();
  }
  for (const LineError& item : read.errors) {
    if (!wellFormed(item.value))
      __builtin_trap();
  }
}

void checkRoundTrip(std::string_view bytes)
{
  const auto records = csvRecords(decodeCsvText(bytes).text);
  std::string written;
  for (const auto& fields : records)
    written += testing::csvLine(fields);
  if (csvRecords(written) != records)
    __builtin_trap();
}

} // namespace
} // namespace tallyhour::calendar_import

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace tallyhour;
  // Times are local: a zone with summer time, so the skipped hour is reached.
  static const bool zone = [] {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    return true;
  }();
  static_cast<void>(zone);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  calendar_import::checkRead(bytes);
  calendar_import::checkRoundTrip(bytes);
  return 0;
}
