// Feeds arbitrary stored settings and records to the dunning normalisation, and each record with
// an invoice built from the same input to the reminder calculation. Whatever arrives, the settings
// stay within their bounds, a normalised value reads back unchanged, histories are sorted with
// levels 1 to 3 and at most 20 recipients, and a reminder's figures are consistent.
#include "billing/dunning/reminder_calculation.hpp"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace tallyhour::dunning {
namespace {

void checkSettings(const Json& stored)
{
  const DunningSettings settings = readSettings(stored);
  if (settings.interestRateHundredths < 0 || settings.interestRateHundredths > maxRateHundredths ||
      settings.gracePeriodDays < 0 || settings.gracePeriodDays > maxDays || settings.flatFee < 0 ||
      settings.flatFee > maxFlatFee || settings.reminderDeadlineDays < 1 ||
      settings.reminderDeadlineDays > maxDays || settings.reservePercentHundredths < 0 ||
      settings.reservePercentHundredths > 10'000)
    __builtin_trap();
  if (readSettings(toJson(settings)) != settings)
    __builtin_trap();
}

void checkReminder(const Json& invoice, const DunningRecord& record, const DunningSettings& settings)
{
  constexpr Time now = 1'774'864'800'000; // 2026-03-30
  for (int level = 0; level <= 4; ++level) {
    const Reminder reminder = reminderFor(invoice, record, settings, now, level);
    if (reminder.level < 1 || reminder.level > maxLevel || reminder.daysOverdue < 0 ||
        reminder.interest < 0 ||
        reminder.total != reminder.principal + reminder.interest + reminder.flatFee ||
        (!reminder.chargeable && (reminder.interest != 0 || reminder.flatFee != 0)))
      __builtin_trap();
  }
}

void checkRecords(const Json& stored)
{
  const DunningRecords records = readRecords(stored);
  for (const auto& [id, record] : records) {
    for (std::size_t i = 0; i < record.history.size(); ++i) {
      const ReminderEntry& entry = record.history[i];
      if (entry.level < 1 || entry.level > maxLevel || entry.to.size() > maxRecipients ||
          (i > 0 && record.history[i - 1].date > entry.date))
        __builtin_trap();
      for (const std::string& address : entry.to)
        if (address.empty())
          __builtin_trap();
    }
    checkReminder(stored.value(id, Json::object()), record, readSettings(stored));
  }
  if (readRecords(toJson(records)) != records)
    __builtin_trap();
}

} // namespace
} // namespace tallyhour::dunning

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace tallyhour;
  static const bool zone = [] {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    return true;
  }();
  static_cast<void>(zone);
  const Json stored = Json::parse(std::string(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (stored.is_discarded())
    return 0;
  dunning::checkSettings(stored);
  dunning::checkRecords(stored);
  dunning::checkRecords(Json{{"i", stored}});
  return 0;
}
