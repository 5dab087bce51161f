#pragma once

#include "billing/dunning/dunning_records.hpp"
#include "billing/dunning/invoice_briefs.hpp"
#include "core/calendar/local_date.hpp"

#include <optional>

// Where an invoice stands in dunning and what a reminder for it charges. Days are local calendar
// days: an invoice due on the 15th is one day overdue on the 16th, whatever the hour.
namespace tallyhour::dunning {

struct InvoiceStanding {
  bool canceled = false;
  bool paid = false;
  std::optional<LocalDate> dueDay;
  std::int64_t daysOverdue = 0; // from the due day to today, 0 unless positive
  bool open = false;            // not canceled and not paid
  bool overdue = false;         // open and more days overdue than the grace period
};

InvoiceStanding standingOf(const InvoiceBrief& invoice, const DunningRecord& record,
                           const DunningSettings& settings, LocalDate today);
InvoiceStanding standingOf(const Json& invoice, const DunningRecord& record, const DunningSettings& settings,
                           Time now);
// The local calendar day of an instant (clamped to the years 1 to 9999).
LocalDate dayOf(Time instant);
// Calendar days from the day of `from` to the day of `to`.
std::int64_t calendarDaysBetween(Time from, Time to);

// The level a new reminder suggests: one above the record's, at most 3.
int nextLevel(const DunningRecord& record);

struct Reminder {
  int level = 1;
  bool chargeable = false;
  std::optional<LocalDate> dueDay;
  std::int64_t daysOverdue = 0;
  Cents principal = 0;
  WideCents interest = 0;
  std::int64_t interestRateHundredths = 0;
  Cents flatFee = 0;
  WideCents total = 0;
  Time deadline = 0;
};

// The reminder at `level` (clamped to 1..3; default the record's next level). Interest from level 2
// on: principal × rate × days overdue / 365 in exact integers, halves up; the grace period only
// decides what counts as overdue. The deadline is `reminderDeadlineDays` calendar days from now.
Reminder reminderFor(const Json& invoice, const DunningRecord& record, const DunningSettings& settings,
                     Time now, std::optional<int> level = std::nullopt);

// The reserve for the payments, `reservePercent` of them, halves up.
WideCents taxReserve(WideCents paid, const DunningSettings& settings);

} // namespace tallyhour::dunning
