#include "core/timesheet/timesheet_csv.hpp"

#include "core/calendar/local_date.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tallyhour {
namespace {

constexpr Time msPerDay = 86'400'000;
constexpr double msPerHour = 3'600'000.0;

constexpr std::string_view header = "\"date\";\"start\";\"duration_hours\";\"duration_minutes\";\"customer\";"
                                    "\"project\";\"activity\";\"description\";\"billable\";\"invoiced\";"
                                    "\"invoice_number\";\"hourly_rate\";\"amount_net\"";

// The local date and wall-clock time of start times. Rows come day by day, so the day's bounds are
// worked out once per day; a day that is not 24 hours long (a summer-time change) asks the C library
// for every instant.
class LocalTimes {
public:
  void write(std::string& out, Time instant)
  {
    if (instant < dayStart_ || instant >= dayEnd_) {
      const auto [date, clock] = localDateAndClockOf(instant);
      date_ = date;
      dayStart_ = localMidnight(date);
      dayEnd_ = localMidnight(addDays(date, 1));
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (dayEnd_ - dayStart_ == msPerDay) {
      const Time elapsed = (instant - dayStart_) / 1000;
      hour = static_cast<int>(elapsed / 3600);
      minute = static_cast<int>(elapsed / 60 % 60);
      second = static_cast<int>(elapsed % 60);
    } else {
      const LocalClock clock = localClockOf(instant);
      hour = clock.hour;
      minute = clock.minute;
      second = clock.second;
    }
    char buffer[48];
    const int length = std::snprintf(buffer, sizeof buffer, "\"%04d-%02d-%02d\";\"%02d:%02d:%02d\"",
                                     date_.year, date_.month, date_.day, hour, minute, second);
    out.append(buffer, static_cast<std::size_t>(length));
  }

private:
  LocalDate date_{};
  Time dayStart_ = 0;
  Time dayEnd_ = 0;
};

// The text between the quotes of a field: inner quotes doubled.
void escaped(std::string& out, std::string_view text)
{
  for (const char c : text) {
    if (c == '"')
      out += '"';
    out += c;
  }
}

// A text cell. A spreadsheet runs a cell that starts with one of these as a formula, so it gets an
// apostrophe first.
void textCell(std::string& out, std::string_view text)
{
  out += ";\"";
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
    out += '\'';
  escaped(out, text);
  out += '"';
}

void number(std::string& out, double value, int decimals, char separator)
{
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::isfinite(value) ? value : 0.0,
                                          std::chars_format::fixed, decimals);
  std::string_view text(buffer, error == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
  out += ";\"";
  for (const char c : text)
    out += c == '.' ? separator : c;
  out += '"';
}

} // namespace

std::string timesheetCsv(const RecordLookup& lookup, const I18n& i18n, std::span<const std::size_t> positions)
{
  const char separator = i18n.language() == Language::en ? '.' : ',';
  TextMap<std::string> invoiceNumbers;
  for (const Json& invoice : lookup.state().invoices) {
    const auto id = invoice.find("id");
    const auto number = invoice.find("number");
    if (id != invoice.end() && id->is_string() && number != invoice.end() && number->is_string())
      invoiceNumbers.try_emplace(id->get<std::string>(), number->get<std::string>());
  }

  std::string out = "\xEF\xBB\xBF";
  out.reserve(positions.size() * 200 + 256);
  out += header;
  LocalTimes times;
  for (const std::size_t position : positions) {
    const EntryRow row = entryRow(lookup, i18n, lookup.state().entries[position]);
    out += '\n';
    times.write(out, row.startTime);
    const double hours = static_cast<double>(row.durationMs) / msPerHour;
    number(out, hours, 4, separator);
    out += ";\"" + std::to_string(std::llround(static_cast<double>(row.durationMs) / 60'000.0)) + '"';
    textCell(out, row.customerName.value_or(""));
    textCell(out, row.projectName);
    textCell(out, row.activityName);
    textCell(out, row.note);
    out += row.billable ? ";\"true\"" : ";\"false\"";
    out += row.invoiced ? ";\"true\"" : ";\"false\"";
    const auto invoice = row.invoiceId ? invoiceNumbers.find(*row.invoiceId) : invoiceNumbers.end();
    textCell(out, invoice != invoiceNumbers.end() ? std::string_view(invoice->second) : std::string_view());
    const double rate = row.activityHourlyRate.value_or(row.hourlyRate);
    number(out, rate, 2, separator);
    number(out, row.billable ? hours * rate : 0.0, 2, separator);
  }
  return out;
}

std::string timesheetCsvFileName(Time now)
{
  return "tallyhour-timesheet-" + dateText(localDateOf(now)) + ".csv";
}

} // namespace tallyhour
