/*
 * Turns a parsed workspace document of any supported shape into a WorkspaceState whose records
 * keep the model's rules. Records that cannot be repaired are dropped, and the drops are counted
 * per collection. Normaliser::run reads the collections in dependency order: customers, projects,
 * activities, then entries and the active timer. After each collection it records the kept ids, so
 * a later record that points at an unknown or dropped id loses that link or is dropped itself. The
 * normalise* entry points reuse the same readers for values held as Json by writing them out and
 * parsing them again.
 */
#include "core/model/normalise.hpp"

#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"
#include "core/company/invoice_numbers.hpp"
#include "core/json/json_dom.hpp"
#include "core/json/json_values.hpp"
#include "core/model/money_limit.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tallyhour {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Times beyond what a calendar can show (±100,000,000 days around 1970) are not times.
constexpr double timeLimit = 8.64e15;

// ---- reading parsed values ----------------------------------------------------------------------

std::optional<element> field(const element& object, std::string_view key)
{
  // Wraps memberOf so every reader below takes a possibly absent element through one type.
  return memberOf(object, key);
}

// An absent value is neither an object nor an array.
bool isObject(const std::optional<element>& value)
{
  return value && value->type() == element_type::OBJECT;
}
bool isArray(const std::optional<element>& value)
{
  return value && value->type() == element_type::ARRAY;
}

// Only real JSON strings count: the number 42 is not read as the text "42".
std::optional<std::string_view> stringOf(const std::optional<element>& value)
{
  if (!value || value->type() != element_type::STRING)
    return std::nullopt;
  return value->get_string().value_unsafe();
}

// The fallback covers both an absent member and a member of another type, such as a number stored
// where text is expected.
std::string stringOr(const std::optional<element>& value, std::string_view fallback = {})
{
  return std::string(stringOf(value).value_or(fallback));
}

std::string trimmedString(const std::optional<element>& value)
{
  // Absent or non-string values give an empty string, as does a string of only white space.
  return trim(stringOf(value).value_or(""));
}

// A JSON number as a double (always finite: the parser refuses numbers a double cannot hold).
std::optional<double> numberOf(const std::optional<element>& value)
{
  if (!value)
    return std::nullopt;
  switch (value->type()) {
  case element_type::INT64:
    // Integers above 2^53 lose precision in the conversion to double.
    return static_cast<double>(value->get_int64().value_unsafe());
  case element_type::UINT64:
    return static_cast<double>(value->get_uint64().value_unsafe());
  case element_type::DOUBLE:
    return value->get_double().value_unsafe();
  default:
    return std::nullopt;
  }
}

// Numbers, and texts that hold a decimal number (values typed into forms arrive as texts).
std::optional<double> numericOf(const std::optional<element>& value)
{
  // A real number is taken first. Only a non-number is tried as decimal text, so " 12.5 " gives
  // 12.5 and "abc" gives nullopt.
  if (const auto number = numberOf(value))
    return number;
  const auto text = stringOf(value);
  return text ? decimalText(*text) : std::nullopt;
}

bool isExactly(const std::optional<element>& value, bool expected)
{
  // An absent value or one of another type is never the expected boolean. The text "false" and the
  // number 0 do not count as false.
  return value && value->type() == element_type::BOOL && value->get_bool().value_unsafe() == expected;
}

// Booleans whose default is true stay true unless stored as exactly false, and the other way round.
bool flag(const std::optional<element>& value, bool defaultValue)
{
  // With a default of true, absent, null or "no" all stay true. Only a stored false turns the flag
  // off.
  return defaultValue ? !isExactly(value, false) : isExactly(value, true);
}

// Unlike numericOf, this refuses texts. It also refuses magnitudes beyond timeLimit and rounds to
// the nearest millisecond, so 1500.6 gives 1501.
std::optional<Time> timeOf(const std::optional<element>& value)
{
  const auto number = numberOf(value);
  if (!number || std::fabs(*number) > timeLimit)
    return std::nullopt;
  return static_cast<Time>(std::llround(*number));
}

std::optional<std::string> optionalString(const std::optional<element>& value)
{
  const auto text = stringOf(value);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The bounds are tested before the cast, so a huge value never overflows the int64 conversion.
// Inside the range the fraction is cut toward zero: (7.9, 1, 20) gives 7 and (-3.2, 0, 10) gives
// 0.
std::int64_t clampedWhole(double value, std::int64_t low, std::int64_t high)
{
  if (value <= static_cast<double>(low))
    return low;
  if (value >= static_cast<double>(high))
    return high;
  return static_cast<std::int64_t>(std::trunc(value));
}

// The stored text must equal a candidate's name exactly. "Money" or a non-string value gives the
// fallback.
template <class Enum>
Enum enumOf(const std::optional<element>& value, std::initializer_list<Enum> candidates, Enum fallback)
{
  const auto text = stringOf(value);
  if (!text)
    return fallback;
  for (const Enum candidate : candidates) {
    if (name(candidate) == *text)
      return candidate;
  }
  return fallback;
}

// Normalises a free-form value through the same rules as a parsed document.
template <class Function> auto withDom(const Json& value, Function function)
{
  // The value is written to text and parsed again, so Json values pass through the same
  // element-based readers as a loaded document.
  DomDocument document;
  const auto parsed = document.parse(dumpJson(value));
  // Text written by the JSON library always parses; depth is bounded by how the value was built.
  return parsed.error() ? function(std::optional<element>{})
                        : function(std::optional<element>{parsed.value_unsafe()});
}

// ---- dates --------------------------------------------------------------------------------------

// "HH:MM" with a valid hour and minute.
std::optional<std::string> clockText(std::string_view text)
{
  // Only five-character texts pass, so "9:30" and "09:30:00" are refused. "24:00" fails the hour
  // check.
  if (text.size() != 5 || text[2] != ':')
    return std::nullopt;
  const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (!digit(0) || !digit(1) || !digit(3) || !digit(4))
    return std::nullopt;
  const int hour = (text[0] - '0') * 10 + (text[1] - '0');
  const int minute = (text[3] - '0') * 10 + (text[4] - '0');
  if (hour > 23 || minute > 59)
    return std::nullopt;
  return std::string(text);
}

std::optional<std::string> clockTime(const std::optional<element>& value)
{
  const auto text = stringOf(value);
  return text ? clockText(*text) : std::nullopt;
}

// ---- records ------------------------------------------------------------------------------------

std::optional<std::string> colorOf(const std::optional<element>& value)
{
  // Only the eight palette names are kept. "Red" or "#ff0000" mean no colour.
  const auto text = stringOf(value);
  if (!text)
    return std::nullopt;
  const auto known = std::find(std::begin(projectColors), std::end(projectColors), *text);
  return known == std::end(projectColors) ? std::nullopt : std::optional<std::string>(*text);
}

std::optional<Budget> budgetOf(const std::optional<element>& value)
{
  if (!isObject(value))
    return std::nullopt;
  const auto amount = numericOf(field(*value, "amount"));
  // An amount of zero, below zero, or at or above moneyInputLimit drops the whole budget rather
  // than being clamped. A unit or period that is missing or unknown falls back to hours and total.
  if (!amount || *amount <= 0 || *amount >= moneyInputLimit)
    return std::nullopt;
  return Budget{
      *amount, enumOf(field(*value, "unit"), {BudgetUnit::hours, BudgetUnit::money}, BudgetUnit::hours),
      enumOf(field(*value, "period"), {BudgetPeriod::total, BudgetPeriod::monthly}, BudgetPeriod::total)};
}

CompanyProfile companyOf(const std::optional<element>& value)
{
  CompanyProfile company;
  // A company value that is missing or not an object gives the struct's defaults.
  if (!isObject(value))
    return company;
  const auto get = [&](std::string_view key) { return field(*value, key); };
  company.name = trimmedString(get("name"));
  const auto logo = stringOf(get("logo"));
  // A logo that fails isValidLogo is cleared to an empty string instead of dropping the profile.
  company.logo = logo && isValidLogo(*logo) ? std::string(*logo) : std::string();
  // The address is kept untrimmed, unlike the other texts here.
  company.address = stringOr(get("address"));
  company.vatId = trimmedString(get("vatId"));
  company.email = trimmedString(get("email"));
  company.phone = trimmedString(get("phone"));
  company.iban = trimmedString(get("iban"));
  company.bic = trimmedString(get("bic"));
  company.bank = trimmedString(get("bank"));
  company.smallBusiness = flag(get("smallBusiness"), false);
  // vatRate is taken as read, with no range check. Only an absent or non-numeric value gives 19.
  company.vatRate = numericOf(get("vatRate")).value_or(19);
  company.invoiceNumberPrefix = stringOr(get("invoiceNumberPrefix"));
  const auto next = numericOf(get("nextInvoiceNumber"));
  // A missing or zero value restarts at 1. Otherwise the number is cut to a whole number between 1
  // and 2^53−1: 41.7 gives 41 and -5 gives 1.
  company.nextInvoiceNumber = clampedWhole(next && *next != 0 ? *next : 1, 1, 9'007'199'254'740'991);
  // A term that comes out as 0 days (zero, under one day, negative) is stored as the default: a
  // stored 0 would turn into 14 at the next start anyway, under the user's eyes.
  const auto term = numericOf(get("paymentTermDays"));
  // For example, 0.5 gives 0 and then 14, 30.9 gives 30, and 200000 is capped at 100000.
  const auto wholeDays = term ? clampedWhole(*term, 0, kMaxPaymentTermDays) : 0;
  company.paymentTermDays = wholeDays != 0 ? wholeDays : 14;
  company.roundingMode =
      enumOf(get("roundingMode"), {RoundingMode::nearest, RoundingMode::up}, RoundingMode::nearest);
  const auto limit = numericOf(get("invoiceInlineItemLimit"));
  // The limit is whole and from 1 to 20: 0 gives 1 and 25.5 gives 20. An absent value keeps 8.
  company.invoiceInlineItemLimit = limit ? static_cast<int>(clampedWhole(*limit, 1, 20)) : 8;
  company.currency = enumOf(get("currency"), {Currency::EUR, Currency::USD}, Currency::EUR);
  return company;
}

AppSettings settingsOf(const std::optional<element>& value)
{
  AppSettings settings;
  if (!isObject(value))
    return settings;
  const auto get = [&](std::string_view key) { return field(*value, key); };
  // A default-built AppSettings supplies every fallback, so the defaults live only in the struct's
  // member initialisers.
  const AppSettings defaults;
  settings.onboardingCompleted = flag(get("onboardingCompleted"), defaults.onboardingCompleted);
  settings.confirmEntryDelete = flag(get("confirmEntryDelete"), defaults.confirmEntryDelete);
  settings.showCalendarJump = flag(get("showCalendarJump"), defaults.showCalendarJump);
  settings.showHeaderClock = flag(get("showHeaderClock"), defaults.showHeaderClock);
  settings.headerClockStyle =
      enumOf(get("headerClockStyle"), {HeaderClockStyle::analog, HeaderClockStyle::digital},
             defaults.headerClockStyle);
  settings.headerActionsCollapsed = flag(get("headerActionsCollapsed"), defaults.headerActionsCollapsed);
  settings.collapseRepeatedNotes = flag(get("collapseRepeatedNotes"), defaults.collapseRepeatedNotes);
  settings.timesheetTwoColumns = flag(get("timesheetTwoColumns"), defaults.timesheetTwoColumns);
  settings.idleNudgeEnabled = flag(get("idleNudgeEnabled"), defaults.idleNudgeEnabled);
  const auto idleMinutes = numericOf(get("idleNudgeMinutes"));
  // The value is whole and from 0 to 100,000,000 minutes: -3 gives 0 and 12.7 gives 12.
  settings.idleNudgeMinutes =
      idleMinutes ? clampedWhole(*idleMinutes, 0, 100'000'000) : defaults.idleNudgeMinutes;
  settings.timeInputMode =
      enumOf(get("timeInputMode"), {TimeInputMode::select, TimeInputMode::native}, defaults.timeInputMode);

  const auto minTime = clockTime(get("timePickerMinTime"));
  const auto maxTime = clockTime(get("timePickerMaxTime"));
  settings.timePickerMinTime = minTime.value_or(defaults.timePickerMinTime);
  settings.timePickerMaxTime = maxTime.value_or(defaults.timePickerMaxTime);
  // The times are checked as a pair. If the start is not before the end, as with 18:00 and 08:00,
  // both go back to their defaults even though each was valid alone.
  if (!timePickerRangeValid(settings.timePickerMinTime, settings.timePickerMaxTime)) {
    settings.timePickerMinTime = defaults.timePickerMinTime;
    settings.timePickerMaxTime = defaults.timePickerMaxTime;
  }
  // Uses numberOf, so a step stored as the text "15" is ignored. Only exactly 1, 5, 10, 15 or 30
  // is kept; 20 or 15.5 give 15.
  const auto step = numberOf(get("timePickerMinuteStep"));
  settings.timePickerMinuteStep = defaults.timePickerMinuteStep;
  for (const int allowed : {1, 5, 10, 15, 30}) {
    if (step && *step == allowed)
      settings.timePickerMinuteStep = allowed;
  }

  // Without a liveHelp object the whole group keeps its defaults. With one, a missing enabled or
  // showDisabledHints flag defaults to true.
  if (const auto liveHelp = get("liveHelp"); isObject(liveHelp)) {
    const auto help = [&](std::string_view key) { return field(*liveHelp, key); };
    settings.liveHelp.enabled = flag(help("enabled"), true);
    settings.liveHelp.mode =
        enumOf(help("mode"), {LiveHelpMode::compact, LiveHelpMode::detailed}, LiveHelpMode::compact);
    const auto delay = numericOf(help("delayMs"));
    // The delay is limited to between 0 and one hour (3,600,000 ms). It is not rounded.
    settings.liveHelp.delayMs = delay ? std::clamp(*delay, 0.0, 3'600'000.0) : defaults.liveHelp.delayMs;
    settings.liveHelp.showDisabledHints = flag(help("showDisabledHints"), true);
  }

  // Both times are rounded to the nearest quarter hour. The start is held within 0 to 1425 and the
  // end capped at 1440. The pair is used only when both are present and at least 15 minutes apart.
  // For example, 487 and 1010 give 480 and 1005. 600 and 590 round to 600 and 585, so the defaults
  // 480 and 1020 stay.
  const auto start = numericOf(get("workdayStartMinutes"));
  const auto end = numericOf(get("workdayEndMinutes"));
  if (start && end) {
    const auto quarter = [](double minutes) { return std::round(minutes / 15) * 15; };
    const double clampedStart = std::clamp(quarter(*start), 0.0, 1425.0);
    const double clampedEnd = std::min(quarter(*end), 1440.0);
    if (clampedEnd - clampedStart >= 15) {
      settings.workdayStartMinutes = static_cast<int>(clampedStart);
      settings.workdayEndMinutes = static_cast<int>(clampedEnd);
    }
  }

  settings.backupReminderEnabled = flag(get("backupReminderEnabled"), defaults.backupReminderEnabled);
  settings.encryptBackups = flag(get("encryptBackups"), defaults.encryptBackups);
  const auto reminderDays = numericOf(get("backupReminderDays"));
  // Reminder days are whole and from 1 to 365: 0 gives 1 and 400 gives 365.
  settings.backupReminderDays =
      reminderDays ? static_cast<int>(clampedWhole(*reminderDays, 1, 365)) : defaults.backupReminderDays;
  // A missing instant gives 0, and so does a negative one. Large values are capped at timeLimit.
  const auto instant = [&](std::string_view key) {
    const auto number = numericOf(get(key));
    return number ? clampedWhole(*number, 0, static_cast<std::int64_t>(timeLimit)) : Time{0};
  };
  settings.lastBackupAt = instant("lastBackupAt");
  settings.backupReminderDismissedAt = instant("backupReminderDismissedAt");
  return settings;
}

std::optional<BlockedArea> blockedAreaOf(const std::optional<element>& value)
{
  if (!isObject(value))
    return std::nullopt;
  const auto get = [&](std::string_view key) { return field(*value, key); };
  BlockedArea area;
  area.id = trimmedString(get("id"));
  const auto start = timeOf(get("startTime"));
  const auto duration = timeOf(get("durationMs"));
  // An area needs a non-empty trimmed id, valid times, and a duration from one minute (60,000 ms)
  // to one day (86,400,000 ms). Anything else drops the area.
  if (area.id.empty() || !start || !duration || *duration < 60'000 || *duration > 86'400'000)
    return std::nullopt;
  area.startTime = *start;
  area.durationMs = *duration;
  // Trimmed again after the cut, so a label cut at a space stays the same on the next load.
  area.label = trim(firstCharacters(trim(stringOf(get("label")).value_or("")), 80));
  area.locked = flag(get("locked"), false);

  const auto repeat = get("repeat");
  if (isObject(repeat)) {
    // A missing or unknown frequency drops the repeat rule and leaves a one-off area; it does not
    // fall back to daily.
    const auto freqText = stringOf(field(*repeat, "freq"));
    std::optional<RepeatFrequency> freq;
    for (const auto candidate :
         {RepeatFrequency::daily, RepeatFrequency::weekdays, RepeatFrequency::weekly}) {
      if (freqText && name(candidate) == *freqText)
        freq = candidate;
    }
    if (freq) {
      BlockedRepeat rule;
      rule.freq = *freq;
      const LocalDate startDay = localDateOf(area.startTime);
      if (*freq == RepeatFrequency::weekly) {
        // The set keeps only whole weekdays from 0 to 6, sorted and distinct: [3, 3, 1.5, 9, 0]
        // gives [0, 3]. If none survive, the start day's weekday is used, so a weekly rule always
        // names at least one day.
        std::set<int> days;
        if (const auto list = field(*repeat, "weekdays"); isArray(list)) {
          for (const auto item : arrayOf(*list)) {
            const auto day = numberOf(item);
            if (day && *day >= 0 && *day <= 6 && std::trunc(*day) == *day)
              days.insert(static_cast<int>(*day));
          }
        }
        if (days.empty())
          days.insert(weekdayOf(startDay));
        rule.weekdays.assign(days.begin(), days.end());
      }
      const auto until = stringOf(field(*repeat, "until"));
      // until is kept only when it parses as a date no earlier than the start day. Otherwise the
      // series has no end.
      if (const auto last = until ? parseLocalDate(*until) : std::nullopt; last && *last >= startDay)
        rule.until = std::string(*until);
      area.repeat = std::move(rule);
    }
  }
  // Exceptions are read only for repeating areas; a one-off area always has an empty list. The set
  // keeps the valid dates sorted and distinct as texts.
  if (area.repeat) {
    std::set<std::string> days;
    if (const auto list = get("exceptions"); isArray(list)) {
      for (const auto item : arrayOf(*list)) {
        const auto day = stringOf(item);
        if (day && parseLocalDate(*day))
          days.emplace(*day);
      }
    }
    area.exceptions.assign(days.begin(), days.end());
  }
  return area;
}

// The same rule as normalisePluginRecords, read straight from the parsed document.
PluginRecordList pluginRecordsOf(const element& list)
{
  // Records without a non-empty string id are skipped. A repeated id replaces the earlier record's
  // content but keeps its first position, so ids a, b, a give the second a followed by b.
  std::vector<Json> result;
  // The string_view keys point into the parsed document, which outlives this call.
  std::unordered_map<std::string_view, std::size_t> positions;
  for (const auto item : arrayOf(list)) {
    const auto id = stringOf(field(item, "id"));
    if (!id || id->empty())
      continue;
    const auto [position, inserted] = positions.emplace(*id, result.size());
    if (inserted) {
      result.push_back(toJson(item));
    } else {
      result[position->second] = toJson(item);
    }
  }
  return PluginRecordList(std::move(result));
}

// ---- the whole document -------------------------------------------------------------------------

class Normaliser {
public:
  // now_ is read once, so every record lacking createdAt in one run gets the same instant.
  explicit Normaliser(const NormaliseContext& context) : context_(context), now_(context.clock.now()) {}

  NormalisedWorkspace run(const element& root);

private:
  template <class List, class Build>
  List collect(const std::optional<element>& list, std::optional<int>& dropped, Build build);

  std::optional<Customer> customer(const element& value) const;
  std::optional<Project> project(const element& value) const;
  std::optional<Activity> activity(const element& value) const;
  std::optional<TimeEntry> entry(const element& value) const;
  std::optional<Json> invoice(const element& value) const;
  std::optional<ActiveTimer> activeTimer(const std::optional<element>& value) const;
  std::optional<std::string> activityFor(const std::optional<element>& value,
                                         const std::string& projectId) const;
  PluginStore plugins(const std::optional<element>& value) const;
  std::string nameOr(const std::optional<element>& value, std::string_view unnamedKey) const;

  // Held by reference, so the context must outlive the Normaliser. normaliseWorkspace uses the
  // Normaliser only within a single call.
  const NormaliseContext& context_;
  Time now_;
  // run fills these sets after each collection is read. project() relies on customerIds_ and
  // activity() on projectIds_. A builder called before its set is filled would refuse every
  // reference.
  std::unordered_set<std::string> customerIds_;
  std::unordered_set<std::string> projectIds_;
  // A global activity maps to nullopt.
  std::unordered_map<std::string, std::optional<std::string>> activityProjects_; // id → projectId
};

// dropped is the number of array items that build refused. It stays unset when the member is not
// an array, which keeps a missing collection apart from one with nothing dropped.
template <class List, class Build>
List Normaliser::collect(const std::optional<element>& list, std::optional<int>& dropped, Build build)
{
  List records;
  if (!isArray(list))
    return records;
  const auto array = arrayOf(*list);
  std::size_t total = 0;
  for (const auto item : array) {
    ++total;
    if (auto record = build(item))
      records.push_back(std::move(*record));
  }
  dropped = static_cast<int>(total - records.size());
  return records;
}

std::string Normaliser::nameOr(const std::optional<element>& value, std::string_view unnamedKey) const
{
  // A name that is blank after trimming gets the translated placeholder, so a record named "  " is
  // kept and shown as unnamed.
  std::string name = trimmedString(value);
  return name.empty() ? context_.i18n.t(unnamedKey) : name;
}

std::optional<Customer> Normaliser::customer(const element& value) const
{
  const auto id = stringOf(field(value, "id"));
  const auto name = field(value, "name");
  // The id need only be a string. An empty name still passes and is replaced by nameOr.
  if (!id || !stringOf(name))
    return std::nullopt;
  Customer customer;
  customer.id = std::string(*id);
  customer.name = nameOr(name, "names.unnamedCustomer");
  customer.address = stringOr(field(value, "address"));
  customer.email = trimmedString(field(value, "email"));
  customer.number = trimmedString(field(value, "number"));
  // A missing or out-of-range createdAt becomes now_.
  customer.createdAt = timeOf(field(value, "createdAt")).value_or(now_);
  customer.managed = flag(field(value, "managed"), false);
  return customer;
}

std::optional<Project> Normaliser::project(const element& value) const
{
  const auto id = stringOf(field(value, "id"));
  const auto name = field(value, "name");
  if (!id || !stringOf(name))
    return std::nullopt;
  Project project;
  project.id = std::string(*id);
  project.name = nameOr(name, "names.unnamedProject");
  project.color = colorOf(field(value, "color"));
  project.defaultActivityId = optionalString(field(value, "defaultActivityId"));
  project.createdAt = timeOf(field(value, "createdAt")).value_or(now_);
  const double rate = numericOf(field(value, "hourlyRate")).value_or(0);
  // A negative rate is raised to 0, while a rate at or above the limit becomes 0 rather than the
  // limit. For example, -20 gives 0, 2e9 gives 0, and the text "45.5" gives 45.5.
  project.hourlyRate = rate < moneyInputLimit ? std::max(0.0, rate) : 0;
  project.budget = budgetOf(field(value, "budget"));
  const auto customerId = stringOf(field(value, "customerId"));
  // A customer id that was not kept leaves the project without a customer instead of dropping it.
  if (customerId && customerIds_.contains(std::string(*customerId)))
    project.customerId = std::string(*customerId);
  project.managed = flag(field(value, "managed"), false);
  project.archived = flag(field(value, "archived"), false);
  return project;
}

std::optional<Activity> Normaliser::activity(const element& value) const
{
  const auto id = stringOf(field(value, "id"));
  const auto name = field(value, "name");
  if (!id || !stringOf(name))
    return std::nullopt;
  Activity activity;
  activity.id = std::string(*id);
  // An activity naming an unknown project is dropped entirely. One without a string projectId
  // becomes global.
  if (const auto projectId = stringOf(field(value, "projectId"))) {
    if (!projectIds_.contains(std::string(*projectId)))
      return std::nullopt;
    activity.projectId = std::string(*projectId);
  }
  activity.name = nameOr(name, "names.unnamedActivity");
  activity.billable = flag(field(value, "billable"), true);
  // A rate that is missing, non-numeric or too large leaves hourlyRate empty, so the project's
  // rate applies.
  if (const auto rate = numericOf(field(value, "hourlyRate")); rate && *rate < moneyInputLimit)
    activity.hourlyRate = std::max(0.0, *rate);
  activity.archived = flag(field(value, "archived"), false);
  activity.createdAt = timeOf(field(value, "createdAt")).value_or(now_);
  activity.updatedAt = timeOf(field(value, "updatedAt"));
  activity.managed = flag(field(value, "managed"), false);
  return activity;
}

// The activity link is kept only when the activity was kept and is either global or belongs to
// projectId. Otherwise the entry or timer stays without an activity.
std::optional<std::string> Normaliser::activityFor(const std::optional<element>& value,
                                                   const std::string& projectId) const
{
  const auto id = stringOf(value);
  if (!id)
    return std::nullopt;
  const auto found = activityProjects_.find(std::string(*id));
  if (found == activityProjects_.end())
    return std::nullopt;
  if (found->second && *found->second != projectId)
    return std::nullopt;
  return found->first;
}

std::optional<TimeEntry> Normaliser::entry(const element& value) const
{
  const auto id = stringOf(field(value, "id"));
  const auto projectId = stringOf(field(value, "projectId"));
  const auto start = timeOf(field(value, "startTime"));
  const auto duration = timeOf(field(value, "durationMs"));
  // An entry needs a string id and projectId, two valid times, and a project that was kept.
  if (!id || !projectId || !start || !duration || !projectIds_.contains(std::string(*projectId)))
    return std::nullopt;
  TimeEntry entry;
  entry.id = std::string(*id);
  entry.projectId = std::string(*projectId);
  entry.activityId = activityFor(field(value, "activityId"), entry.projectId);
  entry.startTime = *start;
  // A negative duration becomes 0.
  entry.durationMs = std::max<Time>(0, *duration);
  entry.note = stringOr(field(value, "note"));
  entry.billable = flag(field(value, "billable"), true);
  // Unlike other records, a missing createdAt falls back to the entry's start rather than now_.
  entry.createdAt = timeOf(field(value, "createdAt")).value_or(entry.startTime);
  entry.updatedAt = timeOf(field(value, "updatedAt"));
  entry.invoiced = flag(field(value, "invoiced"), false);
  entry.invoiceId = optionalString(field(value, "invoiceId"));
  // externalLock holds only on invoiced entries. A lock stored on an uninvoiced entry is cleared.
  entry.externalLock = entry.invoiced && flag(field(value, "externalLock"), false);
  entry.managed = flag(field(value, "managed"), false);
  // managedGroup stays empty for unmanaged entries.
  if (entry.managed)
    entry.managedGroup = stringOr(field(value, "managedGroup"));
  return entry;
}

std::optional<Json> Normaliser::invoice(const element& value) const
{
  if (!stringOf(field(value, "id")) || !stringOf(field(value, "number")))
    return std::nullopt;
  // The invoice is kept as free-form JSON, with only a few members forced. status becomes "issued"
  // unless it is exactly "canceled", and discardable is removed. sentAt keeps its stored number
  // only when above zero, and canceledAt only on canceled invoices; otherwise each is null.
  Json invoice = toJson(value);
  const bool canceled = stringOf(field(value, "status")) == std::optional<std::string_view>("canceled");
  invoice["status"] = canceled ? "canceled" : "issued";
  invoice.erase("discardable");
  const auto sentAt = numberOf(field(value, "sentAt"));
  invoice["sentAt"] = sentAt && *sentAt > 0 ? toJson(*field(value, "sentAt")) : Json(nullptr);
  const auto canceledAt = numberOf(field(value, "canceledAt"));
  invoice["canceledAt"] = canceled && canceledAt ? toJson(*field(value, "canceledAt")) : Json(nullptr);
  return invoice;
}

std::optional<ActiveTimer> Normaliser::activeTimer(const std::optional<element>& value) const
{
  if (!isObject(value))
    return std::nullopt;
  const auto projectId = stringOf(field(*value, "projectId"));
  const auto startedAt = timeOf(field(*value, "startedAt"));
  // The timer is dropped unless its project was kept and startedAt is a valid time.
  if (!projectId || !startedAt || !projectIds_.contains(std::string(*projectId)))
    return std::nullopt;
  ActiveTimer timer;
  timer.projectId = std::string(*projectId);
  timer.activityId = activityFor(field(*value, "activityId"), timer.projectId);
  timer.startedAt = *startedAt;
  timer.note = stringOr(field(*value, "note"));
  timer.billable = flag(field(*value, "billable"), true);
  return timer;
}

PluginStore Normaliser::plugins(const std::optional<element>& value) const
{
  PluginStore store;
  if (!isObject(value))
    return store;
  if (const auto enabled = field(*value, "enabled"); isObject(enabled)) {
    for (const auto member : objectOf(*enabled)) {
      // Only boolean flags under valid plugin ids are kept. Other types, an empty key and
      // "__proto__" are skipped.
      if (isValidPluginId(member.key) && member.value.type() == element_type::BOOL) {
        store.enabled.mutate()[std::string(member.key)] = member.value.get_bool().value_unsafe();
      }
    }
  }
  if (const auto settings = field(*value, "settings"); isObject(settings)) {
    for (const auto member : objectOf(*settings)) {
      if (isValidPluginId(member.key) && member.value.type() == element_type::OBJECT) {
        store.settings.mutate()[std::string(member.key)] = toJson(member.value);
      }
    }
  }
  if (const auto data = field(*value, "data"); isObject(data)) {
    for (const auto plugin : objectOf(*data)) {
      if (!isValidPluginId(plugin.key) || plugin.value.type() != element_type::OBJECT)
        continue;
      PluginCollections collections;
      for (const auto collection : objectOf(plugin.value)) {
        if (!isValidCollectionName(collection.key) || collection.value.type() != element_type::ARRAY)
          continue;
        // Collections with invalid names or non-array values are skipped. A plugin whose
        // collections all fail still gets an empty entry in data.
        collections[std::string(collection.key)] = pluginRecordsOf(collection.value);
      }
      store.data.mutate()[std::string(plugin.key)] = std::move(collections);
    }
  }
  return store;
}

NormalisedWorkspace Normaliser::run(const element& root)
{
  NormalisedWorkspace result;
  DomDocument inner;
  // inner owns any legacy state that was stored as a string and parsed again, so it must live as
  // long as document is used.
  const auto document = unwrapWorkspaceData(root, inner);
  if (!isObject(document))
    return result;
  const auto get = [&](std::string_view key) { return field(*document, key); };
  auto& state = result.state;
  auto& dropped = result.dropped;

  const auto scope = stringOf(get("activityScope"));
  // Any other scope, a missing one included, becomes project, not the struct's default of global.
  state.activityScope = scope == std::optional<std::string_view>("global")  ? ActivityScope::global
                        : scope == std::optional<std::string_view>("mixed") ? ActivityScope::mixed
                                                                            : ActivityScope::project;

  state.customers = collect<CustomerList>(get("customers"), dropped.customers,
                                          [&](const element& item) { return customer(item); });
  for (const auto& c : state.customers)
    customerIds_.insert(c.id);

  state.projects = collect<ProjectList>(get("projects"), dropped.projects,
                                        [&](const element& item) { return project(item); });
  for (const auto& p : state.projects)
    projectIds_.insert(p.id);

  state.activities = collect<ActivityList>(get("activities"), dropped.activities,
                                           [&](const element& item) { return activity(item); });
  for (const auto& a : state.activities)
    activityProjects_.emplace(a.id, a.projectId);

  state.entries =
      collect<EntryList>(get("entries"), dropped.entries, [&](const element& item) { return entry(item); });
  state.invoices = collect<InvoiceList>(get("invoices"), dropped.invoices,
                                        [&](const element& item) { return invoice(item); });

  state.company = companyOf(get("company"));
  state.settings = settingsOf(get("settings"));
  // The counter is raised past any number already used by an invoice with the company's prefix, so
  // a stale counter cannot hand out a duplicate. It needs both the invoices and the company, so it
  // runs after both are read.
  state.company.nextInvoiceNumber =
      std::max(state.company.nextInvoiceNumber,
               nextFreeInvoiceNumber(state.invoices, state.company.invoiceNumberPrefix));

  state.plugins = plugins(get("plugins"));
  state.blockedAreas = collect<BlockedAreaList>(get("blockedAreas"), dropped.blockedAreas,
                                                [&](const element& item) { return blockedAreaOf(item); });

  // A selected project that is unknown falls back to the first kept project. With no projects, the
  // selection stays empty.
  const auto selected = stringOf(get("selectedProjectId"));
  if (selected && projectIds_.contains(std::string(*selected))) {
    state.selectedProjectId = std::string(*selected);
  } else if (!state.projects.empty()) {
    state.selectedProjectId = state.projects.front().id;
  }
  // This runs last, after projectIds_ and activityProjects_ are both filled.
  state.activeTimer = activeTimer(get("activeTimer"));
  return result;
}

} // namespace

std::optional<element> unwrapWorkspaceData(const element& root, DomDocument& inner)
{
  // Accepts the state itself or a wrapper whose data member holds it. Either may keep the state
  // under a legacy key, and the first legacy key present wins.
  std::optional<element> current = root;
  if (const auto data = field(root, "data"))
    current = data;
  for (const std::string_view legacyKey : {"tallyhour-v1", "tallylite-v1", "project-time-tracker-v1"}) {
    const auto legacy = field(*current, legacyKey);
    if (!legacy)
      continue;
    // A legacy state stored as a JSON string is parsed into inner. If it fails to parse, the
    // result is nullopt, so run returns an empty workspace.
    if (const auto text = stringOf(legacy)) {
      const auto parsed = inner.parse(*text);
      return parsed.error() ? std::nullopt : std::optional<element>(parsed.value_unsafe());
    }
    return legacy;
  }
  return current;
}

int DroppedCounts::total() const
{
  int sum = 0;
  // Collections that were absent add nothing.
  for (const auto& count : {customers, projects, activities, entries, invoices, blockedAreas})
    sum += count.value_or(0);
  return sum;
}

NormalisedWorkspace normaliseWorkspace(const element& document, const NormaliseContext& context)
{
  return Normaliser(context).run(document);
}

[[nodiscard]] Result<NormalisedWorkspace> normaliseWorkspaceText(std::string_view text,
                                                                 const NormaliseContext& context)
{
  DomDocument document;
  const auto parsed = document.parse(text);
  // A parse failure is reported as invalidJson with the parser's message, and no workspace is
  // built.
  if (parsed.error())
    return fail("invalidJson", simdjson::error_message(parsed.error()));
  return normaliseWorkspace(parsed.value_unsafe(), context);
}

CompanyProfile normaliseCompany(const Json& value)
{
  return withDom(value, companyOf);
}
bool timePickerRangeValid(std::string_view from, std::string_view to)
{
  // Fixed-width `HH:MM` texts order as the times they name.
  return clockText(from) && clockText(to) && from < to;
}

AppSettings normaliseSettings(const Json& value)
{
  return withDom(value, settingsOf);
}
std::optional<Budget> normaliseBudget(const Json& value)
{
  return withDom(value, budgetOf);
}
std::optional<std::string> normaliseColor(const Json& value)
{
  return withDom(value, colorOf);
}
std::optional<BlockedArea> normaliseBlockedArea(const Json& value)
{
  return withDom(value, blockedAreaOf);
}

PluginRecordList normalisePluginRecords(const Json& records)
{
  std::vector<Json> result;
  // Unlike pluginRecordsOf, which reads parsed elements, this also skips records that are not
  // objects.
  if (!records.is_array())
    return {};
  std::unordered_map<std::string, std::size_t> positions;
  for (const auto& record : records) {
    if (!record.is_object())
      continue;
    const auto id = record.find("id");
    if (id == record.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
      continue;
    const auto [position, inserted] = positions.emplace(id->get<std::string>(), result.size());
    if (inserted) {
      result.push_back(record);
    } else {
      result[position->second] = record;
    }
  }
  return PluginRecordList(std::move(result));
}

bool isValidLogo(std::string_view logo)
{
  // A logo must be at most 32,768 characters and start with a base64 data URL prefix for PNG, JPEG
  // or SVG.
  if (logo.size() > 32'768)
    return false;
  std::string_view rest;
  for (const std::string_view prefix :
       {"data:image/png;base64,", "data:image/jpeg;base64,", "data:image/svg+xml;base64,"}) {
    if (logo.starts_with(prefix))
      rest = logo.substr(prefix.size());
  }
  // rest has no data only when no prefix matched. A matched prefix gives a view into logo, even
  // when nothing follows it.
  if (rest.data() == nullptr)
    return false;
  // Trailing '=' signs are cut off, and more than two refuse the logo. If rest is all '=', npos+1
  // wraps to 0 and the body is empty.
  const auto body = rest.substr(0, rest.find_last_not_of('=') + 1);
  if (rest.size() - body.size() > 2)
    return false;
  return std::all_of(body.begin(), body.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  });
}

bool isValidPluginId(std::string_view id)
{
  // Refuses the empty id and three names that carry special meaning as JavaScript object keys.
  return !id.empty() && id != "__proto__" && id != "constructor" && id != "prototype";
}

bool isValidCollectionName(std::string_view name)
{
  // A name starts with a lowercase letter, is at most 64 characters long, and then has only
  // letters, digits, '_' or '-'. "notes_2" passes; "Notes" and "2notes" do not.
  if (name.empty() || name.size() > 64 || name[0] < 'a' || name[0] > 'z')
    return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

} // namespace tallyhour
