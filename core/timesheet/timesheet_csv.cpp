#include "core/timesheet/timesheet_csv.hpp"

#include "core/calendar/local_date.hpp"

#include <cmath>
#include <cstdint>

namespace tallyhour {
namespace {

constexpr Time msPerDay = 86'400'000;
constexpr double msPerHour = 3'600'000.0;

constexpr std::string_view header = "\"date\";\"start\";\"duration_hours\";\"duration_minutes\";\"customer\";"
                                    "\"project\";\"activity\";\"description\";\"billable\";\"invoiced\";"
                                    "\"invoice_number\";\"hourly_rate\";\"amount_net\"";

// `value` with at least `width` digits (zero-padded). The export writes hundreds of thousands of
// numbers, so this avoids the general-purpose formatters.
void digits(std::string& out, std::uint64_t value, int width)
{
  char buffer[24];
  int length = 0;
  do {
    buffer[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || length < width);
  while (length > 0)
    out += buffer[--length];
}

// A number given in units of 10^-decimals, e.g. 15000 with 4 decimals as "1.5000".
void fixed(std::string& out, std::int64_t scaled, int decimals, char separator)
{
  if (scaled < 0) {
    out += '-';
    scaled = -scaled;
  }
  std::uint64_t unit = 1;
  for (int i = 0; i < decimals; ++i)
    unit *= 10;
  const auto magnitude = static_cast<std::uint64_t>(scaled);
  digits(out, magnitude / unit, 1);
  out += separator;
  digits(out, magnitude % unit, decimals);
}

std::int64_t scaledRound(double value, int decimals)
{
  const double scaled = value * std::pow(10.0, decimals);
  return std::isfinite(scaled) ? std::llround(scaled) : 0;
}

void numberCell(std::string& out, double value, int decimals, char separator)
{
  out += ";\"";
  fixed(out, scaledRound(value, decimals), decimals, separator);
  out += '"';
}

// The local date and wall-clock time of start times. Rows come day by day, so the day's bounds are
// worked out once per day; a day that is not 24 hours long (a summer-time change) asks the C library
// for every instant.
class LocalTimes {
public:
  void write(std::string& out, Time instant)
  {
    if (instant < dayStart_ || instant >= dayEnd_) {
      date_ = localDateOf(instant);
      dayStart_ = localMidnight(date_);
      dayEnd_ = localMidnight(addDays(date_, 1));
    }
    LocalClock clock{};
    if (dayEnd_ - dayStart_ == msPerDay) {
      const Time elapsed = (instant - dayStart_) / 1000;
      clock = {static_cast<int>(elapsed / 3600), static_cast<int>(elapsed / 60 % 60),
               static_cast<int>(elapsed % 60), 0};
    } else {
      clock = localClockOf(instant);
    }
    out += '"';
    digits(out, static_cast<std::uint64_t>(date_.year), 4);
    out += '-';
    digits(out, static_cast<std::uint64_t>(date_.month), 2);
    out += '-';
    digits(out, static_cast<std::uint64_t>(date_.day), 2);
    out += "\";\"";
    digits(out, static_cast<std::uint64_t>(clock.hour), 2);
    out += ':';
    digits(out, static_cast<std::uint64_t>(clock.minute), 2);
    out += ':';
    digits(out, static_cast<std::uint64_t>(clock.second), 2);
    out += '"';
  }

private:
  LocalDate date_{};
  Time dayStart_ = 0;
  Time dayEnd_ = 0;
};

// The text between the quotes of a field: inner quotes doubled.
void escaped(std::string& out, std::string_view text)
{
  for (auto quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"')) {
    out.append(text.substr(0, quote + 1));
    out += '"';
    text.remove_prefix(quote + 1);
  }
  out.append(text);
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
    out += ";\"";
    fixed(out, static_cast<std::int64_t>(std::llround(static_cast<double>(row.durationMs) / 360.0)), 4,
          separator);
    out += "\";\"";
    digits(out,
           static_cast<std::uint64_t>(
               std::llround(static_cast<double>(std::max<Time>(0, row.durationMs)) / 60'000.0)),
           1);
    out += '"';
    textCell(out, row.customerName ? std::string_view(*row.customerName) : std::string_view());
    textCell(out, row.projectName);
    textCell(out, row.activityName);
    textCell(out, row.note);
    out += row.billable ? ";\"true\"" : ";\"false\"";
    out += row.invoiced ? ";\"true\"" : ";\"false\"";
    const auto invoice = row.invoiceId ? invoiceNumbers.find(*row.invoiceId) : invoiceNumbers.end();
    textCell(out, invoice != invoiceNumbers.end() ? std::string_view(invoice->second) : std::string_view());
    const double rate = row.activityHourlyRate.value_or(row.hourlyRate);
    numberCell(out, rate, 2, separator);
    numberCell(out, row.billable ? hours * rate : 0.0, 2, separator);
  }
  return out;
}

std::string timesheetCsvFileName(Time now)
{
  return "tallyhour-timesheet-" + dateText(localDateOf(now)) + ".csv";
}

} // namespace tallyhour
