#pragma once

#include "billing/money/money.hpp"
#include "core/json/json.hpp"
#include "core/model/model.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the dunning plugin keeps in its settings: the dunning settings and, per invoice, the paid date
// and the reminders sent. Whatever is stored is read leniently into values that are always valid, and
// only those are ever written back.
namespace tallyhour::dunning {

// Upper bounds that keep every product of the reminder calculation far inside 128 bits.
inline constexpr std::int64_t maxRateHundredths = 100'000; // 1,000 % p.a.
inline constexpr Cents maxFlatFee = 100'000'000;           // 1,000,000.00
inline constexpr std::int64_t maxDays = 36'500;
inline constexpr std::size_t maxRecipients = 20;
inline constexpr int maxLevel = 3;

struct DunningSettings {
  std::int64_t interestRateHundredths = 900; // percent p.a. in hundredths
  std::int64_t gracePeriodDays = 0;
  bool includeFlatFee = false;
  Cents flatFee = 4000;
  std::int64_t reminderDeadlineDays = 14;
  std::int64_t reservePercentHundredths = 3000;

  bool operator==(const DunningSettings&) const = default;
};

DunningSettings readSettings(const Json& stored);
Json toJson(const DunningSettings& settings);

enum class Channel { none, mail };

struct ReminderEntry {
  int level = 1; // 1..3
  Time date = 0;
  Channel channel = Channel::none;
  std::vector<std::string> to; // only for mailed reminders

  bool operator==(const ReminderEntry&) const = default;
};

struct DunningRecord {
  std::optional<Time> paidDate;
  std::vector<ReminderEntry> history; // by date, ascending

  // The level of the last reminder, 0 without one.
  int level() const { return history.empty() ? 0 : history.back().level; }
  bool operator==(const DunningRecord&) const = default;
};

// Invoice id → record. A missing record reads as an empty one.
using DunningRecords = std::map<std::string, DunningRecord, std::less<>>;

// One stored record: `paidDate` a finite number or null; history entries without an object or a
// finite date dropped, levels clamped to 1..3, `to` only non-empty texts and at most 20, sorted by
// date (equal dates keep their order).
DunningRecord readRecord(const Json& stored);
// The stored map; what is not an object is dropped.
DunningRecords readRecords(const Json& stored);
Json toJson(const ReminderEntry& entry);
Json toJson(const DunningRecord& record);
Json toJson(const DunningRecords& records);

const DunningRecord& recordOf(const DunningRecords& records, std::string_view invoiceId);

// The record of an invoice as stored in the workspace's plugin settings (`records` of the dunning
// plugin), or null. What it says is only read through readRecord.
const Json* storedRecord(const WorkspaceState& state, std::string_view invoiceId);
// All stored records, read as readRecords reads them.
DunningRecords storedRecords(const WorkspaceState& state);
// The invoice's paid date as readRecord reads it: a finite number, nothing else.
std::optional<Time> storedPaidDate(const WorkspaceState& state, std::string_view invoiceId);

// The operations on records; each leaves the map normalised.
void markPaid(DunningRecords& records, std::string_view invoiceId, Time now);
void markUnpaid(DunningRecords& records, std::string_view invoiceId);
void recordReminder(DunningRecords& records, std::string_view invoiceId, ReminderEntry entry);

// An instant as far as the calendar reaches (years 1 to 9999); day counts of wilder values stay finite.
Time clampedTime(std::int64_t instant);

} // namespace tallyhour::dunning
