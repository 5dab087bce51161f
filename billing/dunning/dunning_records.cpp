/*
 * Converts the dunning plugin's stored JSON into typed settings and per-invoice records and back,
 * and updates those records. The readers take whatever JSON is stored and clamp, default or drop
 * each value through memberOf, finiteNumber and the hundredths, day and instant helpers, so bad
 * input never fails a read. The toJson overloads write the same shapes back. markPaid, markUnpaid
 * and recordReminder apply the readers' bounds, so records built in memory look like records read
 * from storage. storedRecordsOf finds the records inside the workspace's plugin settings for the
 * stored* lookups.
 */
#include "billing/dunning/dunning_records.hpp"

#include <algorithm>
#include <cmath>

namespace tallyhour::dunning {
namespace {

// Bounds in milliseconds since the epoch, which clampedTime and instantOf hold instants to.
constexpr Time earliestTime = -62'135'596'800'000; // 0001-01-01T00:00:00Z
constexpr Time latestTime = 253'402'300'799'999;   // 9999-12-31T23:59:59.999Z

// Returns null both when the value is not an object and when the key is missing, so callers test
// one pointer.
const Json* memberOf(const Json& object, std::string_view key)
{
  if (!object.is_object())
    return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// NaN and infinities count as missing, just as non-numbers do.
std::optional<double> finiteNumber(const Json* value)
{
  if (!value || !value->is_number())
    return std::nullopt;
  const double number = value->get<double>();
  return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// A finite number ≥ 0 in hundredths (halves up), at most `cap`; `fallback` otherwise.
std::int64_t hundredthsOf(const Json* value, std::int64_t fallback, std::int64_t cap)
{
  // Negative values fall back. Values at or above cap/100 return the cap before conversion, so a
  // huge number never reaches centsOf; for example, with cap 10'000 a reservePercent of 150 reads
  // as 10'000.
  const auto number = finiteNumber(value);
  if (!number || *number < 0)
    return fallback;
  if (*number >= static_cast<double>(cap) / 100)
    return cap;
  return centsOf(*number).value_or(fallback);
}

// The whole part, at least `least` and at most `maxDays`; `fallback` when not a number.
std::int64_t wholeDaysOf(const Json* value, std::int64_t fallback, std::int64_t least)
{
  const auto number = finiteNumber(value);
  if (!number)
    return fallback;
  // trunc drops the fraction toward zero before clamping, so 14.9 reads as 14 and -3.5 reads as
  // `least`.
  return static_cast<std::int64_t>(
      std::clamp(std::trunc(*number), static_cast<double>(least), static_cast<double>(maxDays)));
}

std::optional<Time> instantOf(const Json* value)
{
  const auto number = finiteNumber(value);
  if (!number)
    return std::nullopt;
  // A finite number is clamped, not rejected, so any finite date reads as some instant inside the
  // calendar range.
  return static_cast<Time>(
      std::clamp(std::trunc(*number), static_cast<double>(earliestTime), static_cast<double>(latestTime)));
}

std::optional<ReminderEntry> readEntry(const Json& stored)
{
  const auto date = instantOf(memberOf(stored, "date"));
  // An entry needs an object with a finite date; every other member has a default.
  if (!stored.is_object() || !date)
    return std::nullopt;
  ReminderEntry entry;
  entry.date = *date;
  const auto level = finiteNumber(memberOf(stored, "level"));
  // A missing level reads as 1; fractions truncate, and out-of-range levels clamp to 1..maxLevel.
  entry.level = level ? static_cast<int>(std::clamp(std::trunc(*level), 1.0, double{maxLevel})) : 1;
  const Json* channel = memberOf(stored, "channel");
  // Any channel other than the exact text "mail" reads as none.
  if (channel && channel->is_string() && channel->get_ref<const std::string&>() == "mail")
    entry.channel = Channel::mail;
  const Json* to = memberOf(stored, "to");
  // Non-texts and empty texts are skipped, and only the first maxRecipients addresses are kept.
  if (to && to->is_array())
    for (const Json& address : *to)
      if (address.is_string() && !address.get_ref<const std::string&>().empty() &&
          entry.to.size() < maxRecipients)
        entry.to.push_back(address.get<std::string>());
  return entry;
}

void sortHistory(std::vector<ReminderEntry>& history)
{
  // The sort is stable, so entries with the same date keep their stored or appended order, and the
  // later one stays last for level().
  std::ranges::stable_sort(history, {}, &ReminderEntry::date);
}

} // namespace

Time clampedTime(std::int64_t instant)
{
  return std::clamp(instant, earliestTime, latestTime);
}

DunningSettings readSettings(const Json& stored)
{
  const DunningSettings defaults;
  DunningSettings settings;
  settings.interestRateHundredths =
      hundredthsOf(memberOf(stored, "interestRatePa"), defaults.interestRateHundredths, maxRateHundredths);
  // The grace period may be 0 days; the reminder deadline is at least 1.
  settings.gracePeriodDays = wholeDaysOf(memberOf(stored, "gracePeriodDays"), defaults.gracePeriodDays, 0);
  const Json* includeFlatFee = memberOf(stored, "includeFlatFee");
  // Only a stored boolean true enables the fee; a missing key or any other value reads as false.
  settings.includeFlatFee = includeFlatFee && includeFlatFee->is_boolean() && includeFlatFee->get<bool>();
  settings.flatFee = hundredthsOf(memberOf(stored, "flatFee"), defaults.flatFee, maxFlatFee);
  settings.reminderDeadlineDays =
      wholeDaysOf(memberOf(stored, "reminderDeadlineDays"), defaults.reminderDeadlineDays, 1);
  settings.reservePercentHundredths =
      hundredthsOf(memberOf(stored, "reservePercent"), defaults.reservePercentHundredths, 10'000);
  return settings;
}

Json toJson(const DunningSettings& settings)
{
  // Rates and amounts are written as decimal numbers through amountOf, the form that hundredthsOf
  // reads back.
  return Json{{"interestRatePa", amountOf(settings.interestRateHundredths)},
              {"gracePeriodDays", settings.gracePeriodDays},
              {"includeFlatFee", settings.includeFlatFee},
              {"flatFee", amountOf(settings.flatFee)},
              {"reminderDeadlineDays", settings.reminderDeadlineDays},
              {"reservePercent", amountOf(settings.reservePercentHundredths)}};
}

DunningRecord readRecord(const Json& stored)
{
  DunningRecord record;
  // A non-object stored value yields null members here, so it reads as an empty record.
  record.paidDate = instantOf(memberOf(stored, "paidDate"));
  const Json* history = memberOf(stored, "history");
  if (history && history->is_array())
    for (const Json& item : *history)
      if (auto entry = readEntry(item))
        record.history.push_back(std::move(*entry));
  sortHistory(record.history);
  return record;
}

DunningRecords readRecords(const Json& stored)
{
  DunningRecords records;
  if (!stored.is_object())
    return records;
  // Members whose value is not an object are dropped; invoice ids are taken as stored.
  for (const auto& [invoiceId, value] : stored.items())
    if (value.is_object())
      records.insert_or_assign(invoiceId, readRecord(value));
  return records;
}

Json toJson(const ReminderEntry& entry)
{
  Json json{{"level", entry.level}, {"date", entry.date}};
  // channel and to are written only when set, matching the defaults that readEntry falls back to.
  if (entry.channel == Channel::mail)
    json["channel"] = "mail";
  if (!entry.to.empty())
    json["to"] = entry.to;
  return json;
}

Json toJson(const DunningRecord& record)
{
  Json history = Json::array();
  for (const ReminderEntry& entry : record.history)
    history.push_back(toJson(entry));
  // level is written for readers of the JSON; readRecord ignores it and derives the level from
  // history again.
  return Json{{"paidDate", record.paidDate ? Json(*record.paidDate) : Json(nullptr)},
              {"history", std::move(history)},
              {"level", record.level()}};
}

Json toJson(const DunningRecords& records)
{
  // The ids are distinct already: appended without the object's own search for each key, which
  // walks all members before it.
  Json json = Json::object();
  // The object's storage is filled directly as a vector of key-value pairs. The map iterates ids
  // in ascending order, so that is the order written.
  auto& members =
      static_cast<std::vector<std::pair<const std::string, Json>>&>(json.get_ref<Json::object_t&>());
  members.reserve(records.size());
  for (const auto& [invoiceId, record] : records)
    members.emplace_back(invoiceId, toJson(record));
  return json;
}

const DunningRecord& recordOf(const DunningRecords& records, std::string_view invoiceId)
{
  // A missing id returns a shared static empty record, so the reference stays valid and nothing is
  // inserted.
  static const DunningRecord none;
  const auto found = records.find(invoiceId);
  return found == records.end() ? none : found->second;
}

void markPaid(DunningRecords& records, std::string_view invoiceId, Time now)
{
  // operator[] creates the record when the invoice has none, so the paid date is kept even without
  // reminders.
  records[std::string(invoiceId)].paidDate = clampedTime(now);
}

void markUnpaid(DunningRecords& records, std::string_view invoiceId)
{
  // This also creates an empty record for an unknown invoice.
  records[std::string(invoiceId)].paidDate = std::nullopt;
}

void recordReminder(DunningRecords& records, std::string_view invoiceId, ReminderEntry entry)
{
  // Applies the bounds that readEntry applies, so a recorded entry reads back unchanged.
  entry.level = std::clamp(entry.level, 1, maxLevel);
  entry.date = clampedTime(entry.date);
  std::erase_if(entry.to, [](const std::string& address) { return address.empty(); });
  if (entry.to.size() > maxRecipients)
    entry.to.resize(maxRecipients);
  auto& history = records[std::string(invoiceId)].history;
  history.push_back(std::move(entry));
  // Re-sorting after each append places an entry dated earlier than the last by its date, so
  // level() still follows the latest date.
  sortHistory(history);
}

namespace {

// The dunning plugin's stored `records` object, or null.
const Json* storedRecordsOf(const WorkspaceState& state)
{
  // state.plugins.settings must point to a JSON value here.
  const Json& settings = *state.plugins.settings;
  const auto plugin = settings.find("tallyhour.dunning");
  if (plugin == settings.end() || !plugin->is_object())
    return nullptr;
  const auto records = plugin->find("records");
  // Both the plugin entry and its records must be objects; otherwise nothing counts as stored.
  return records != plugin->end() && records->is_object() ? &*records : nullptr;
}

} // namespace

const Json* storedRecord(const WorkspaceState& state, std::string_view invoiceId)
{
  const Json* records = storedRecordsOf(state);
  if (!records)
    return nullptr;
  const auto record = records->find(invoiceId);
  return record != records->end() && record->is_object() ? &*record : nullptr;
}

DunningRecords storedRecords(const WorkspaceState& state)
{
  const Json* records = storedRecordsOf(state);
  return records ? readRecords(*records) : DunningRecords{};
}

std::optional<Time> storedPaidDate(const WorkspaceState& state, std::string_view invoiceId)
{
  const Json* record = storedRecord(state, invoiceId);
  // Reads the one member directly instead of building every record.
  return record ? instantOf(memberOf(*record, "paidDate")) : std::nullopt;
}

} // namespace tallyhour::dunning
