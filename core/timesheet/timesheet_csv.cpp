#include "core/timesheet/timesheet_csv.hpp"

#include "core/base/durations.hpp"
#include "core/calendar/local_date.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

constexpr std::string_view header = "\"date\";\"start\";\"duration_hours\";\"duration_minutes\";\"customer\";"
                                    "\"project\";\"activity\";\"description\";\"billable\";\"invoiced\";"
                                    "\"invoice_number\";\"hourly_rate\";\"amount_net\"";

// `value` with at least `width` digits (zero-padded).
void digits(std::string& out, std::uint64_t value, std::size_t width)
{
  std::array<char, 24> buffer{};
  const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  const auto length = static_cast<std::size_t>(end - buffer.data());
  if (length < width)
    out.append(width - length, '0');
  out.append(static_cast<const char*>(buffer.data()), end);
}

// A number given in units of 10^-decimals, e.g. 15000 with 4 decimals as "1.5000".
void fixed(std::string& out, std::int64_t scaled, std::size_t decimals, char separator)
{
  if (scaled < 0) {
    out += '-';
    scaled = -scaled;
  }
  std::uint64_t unit = 1;
  for (std::size_t i = 0; i < decimals; ++i)
    unit *= 10;
  const auto magnitude = static_cast<std::uint64_t>(scaled);
  digits(out, magnitude / unit, 1);
  out += separator;
  digits(out, magnitude % unit, decimals);
}

// An amount with two decimals.
void moneyCell(std::string& out, double value, char separator)
{
  const double cents = value * 100.0;
  out += ";\"";
  fixed(out, std::isfinite(cents) ? std::llround(cents) : 0, 2, separator);
  out += '"';
}

// The local date and wall-clock time of start times as two cells. Rows come day by day, so the day's
// bounds and date are worked out once per day; a day that is not 24 hours long (a summer-time change)
// asks the C library for every instant.
class LocalTimes {
public:
  void write(std::string& out, Time instant)
  {
    if (instant < dayStart_ || instant >= dayEnd_) {
      const LocalDate date = localDateOf(instant);
      dayStart_ = localMidnight(date);
      dayEnd_ = localMidnight(addDays(date, 1));
      dateCell_ = "\"" + dateText(date) + "\";\"";
    }
    LocalClock clock{};
    if (dayEnd_ - dayStart_ == msPerDay) {
      const Time elapsed = (instant - dayStart_) / 1000;
      clock = {static_cast<int>(elapsed / 3600), static_cast<int>(elapsed / 60 % 60),
               static_cast<int>(elapsed % 60), 0};
    } else {
      clock = localClockOf(instant);
    }
    out += dateCell_;
    twoDigits(out, clock.hour);
    out += ':';
    twoDigits(out, clock.minute);
    out += ':';
    twoDigits(out, clock.second);
    out += '"';
  }

private:
  static void twoDigits(std::string& out, int value)
  {
    const std::array<char, 2> pair{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    out.append(pair.data(), pair.size());
  }

  std::string dateCell_;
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

// A spreadsheet runs a cell as a formula when it starts with one of these, also after blanks and in
// the full-width forms that it folds to them; a leading tab or carriage return is refused too.
bool startsFormula(std::string_view text)
{
  if (text.starts_with('\t') || text.starts_with('\r'))
    return true;
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return false;
  const std::string_view rest = text.substr(first);
  if (std::string_view("=+-@").contains(rest.front()))
    return true;
  return std::ranges::any_of(std::array<std::string_view, 4>{"\uFF1D", "\uFF0B", "\uFF0D", "\uFF20"},
                             [&](std::string_view fullWidth) { return rest.starts_with(fullWidth); });
}

// A text cell; one a spreadsheet would run as a formula gets an apostrophe first.
void textCell(std::string& out, std::string_view text)
{
  out += startsFormula(text) ? ";\"'" : ";\"";
  escaped(out, text);
  out += '"';
}

// The customer, project and activity cells of the rows, written once per record: every entry of
// a project shares them. Entries tend to come in runs of one project and activity, so the last
// record found is tried before the look-up.
class RecordCells {
public:
  RecordCells(const RecordLookup& lookup, const RowNames& names) : lookup_(lookup)
  {
    const WorkspaceState& state = lookup.state();
    projects_.reserve(state.projects.size() + 1);
    for (const Project& project : state.projects)
      projects_.push_back(projectCells(&project, names));
    projects_.push_back(projectCells(nullptr, names));
    activities_.reserve(state.activities.size() + 1);
    for (const Activity& activity : state.activities)
      activities_.push_back(activityCells(&activity, names));
    activities_.push_back(activityCells(nullptr, names));
  }

  struct ProjectCells {
    std::string cells; // customer and project
    double hourlyRate = 0;
  };
  struct ActivityCells {
    std::string cell;
    std::optional<double> hourlyRate;
  };

  const ProjectCells& project(const TimeEntry& entry)
  {
    if (!knowsProject_ || entry.projectId != lastProjectId_) {
      knowsProject_ = true;
      lastProjectId_ = entry.projectId;
      lastProject_ = lookup_.projectPosition(entry.projectId).value_or(projects_.size() - 1);
    }
    return projects_[lastProject_];
  }

  const ActivityCells& activity(const TimeEntry& entry)
  {
    if (!knowsActivity_ || entry.activityId != lastActivityId_ || entry.projectId != lastActivityProjectId_) {
      knowsActivity_ = true;
      lastActivityId_ = entry.activityId;
      lastActivityProjectId_ = entry.projectId;
      lastActivity_ =
          lookup_.activityPositionOf(entry.activityId, entry.projectId).value_or(activities_.size() - 1);
    }
    return activities_[lastActivity_];
  }

private:
  ProjectCells projectCells(const Project* project, const RowNames& names) const
  {
    const Customer* customer = lookup_.customerOf(project);
    ProjectCells cells{{}, projectHourlyRate(project)};
    textCell(cells.cells, customer ? std::string_view(customer->name) : std::string_view());
    textCell(cells.cells, names.project(project));
    return cells;
  }

  static ActivityCells activityCells(const Activity* activity, const RowNames& names)
  {
    ActivityCells cells{{}, activity ? activity->hourlyRate : std::nullopt};
    textCell(cells.cell, names.activity(activity));
    return cells;
  }

  const RecordLookup& lookup_;
  std::vector<ProjectCells> projects_;    // by position, the unknown project last
  std::vector<ActivityCells> activities_; // by position, "No activity" last
  bool knowsProject_ = false;
  std::string lastProjectId_;
  std::size_t lastProject_ = 0;
  bool knowsActivity_ = false;
  std::optional<std::string> lastActivityId_;
  std::string lastActivityProjectId_;
  std::size_t lastActivity_ = 0;
};

} // namespace

std::string timesheetCsv(const RecordLookup& lookup, const I18n& i18n, std::span<const std::size_t> positions)
{
  const WorkspaceState& state = lookup.state();
  const char separator = i18n.language() == Language::en ? '.' : ',';
  const RowNames names(i18n);
  TextMap<std::string_view> invoiceNumbers;
  for (const Json& invoice : state.invoices) {
    const auto id = invoice.find("id");
    const auto number = invoice.find("number");
    if (id != invoice.end() && id->is_string() && number != invoice.end() && number->is_string())
      invoiceNumbers.try_emplace(id->get<std::string>(), number->get_ref<const std::string&>());
  }
  RecordCells records(lookup, names);

  std::string out = "\xEF\xBB\xBF";
  out.reserve(positions.size() * 200 + 256);
  out += header;
  LocalTimes times;
  for (const std::size_t position : positions) {
    const TimeEntry& entry = state.entries[position];
    const RecordCells::ProjectCells& project = records.project(entry);
    const RecordCells::ActivityCells& activity = records.activity(entry);
    out += '\n';
    times.write(out, entry.startTime);
    out += ";\"";
    fixed(out, static_cast<std::int64_t>(std::llround(static_cast<double>(entry.durationMs) / 360.0)), 4,
          separator);
    out += "\";\"";
    digits(out,
           static_cast<std::uint64_t>(
               std::llround(static_cast<double>(std::max<Time>(0, entry.durationMs)) / 60'000.0)),
           1);
    out += '"';
    out += project.cells;
    out += activity.cell;
    textCell(out, entry.note);
    out += entry.billable ? ";\"true\"" : ";\"false\"";
    out += entry.invoiced ? ";\"true\"" : ";\"false\"";
    const auto invoice = entry.invoiceId ? invoiceNumbers.find(*entry.invoiceId) : invoiceNumbers.end();
    textCell(out, invoice != invoiceNumbers.end() ? invoice->second : std::string_view());
    const double rate = activity.hourlyRate.value_or(project.hourlyRate);
    moneyCell(out, rate, separator);
    moneyCell(out, entry.billable ? static_cast<double>(entry.durationMs) / msPerHour * rate : 0.0,
              separator);
  }
  return out;
}

std::string timesheetCsvFileName(Time now)
{
  return "tallyhour-timesheet-" + dateText(localDateOf(now)) + ".csv";
}

} // namespace tallyhour
