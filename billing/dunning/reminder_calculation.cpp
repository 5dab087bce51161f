/*
 * Works out where an invoice stands in dunning and what a reminder for it charges, counting whole
 * local calendar days. The Json overloads reduce the invoice to a brief and the instant to a local
 * day, then hand off to the brief overload. reminderFor builds that standing first, picks the
 * level, adds interest and fee from level 2 on, and sets the deadline.
 */
#include "billing/dunning/reminder_calculation.hpp"

#include "billing/invoices/invoice_queries.hpp"

#include <algorithm>
#include <cmath>

namespace tallyhour::dunning {
namespace {

// Interest per day: cents × rate in hundredths × days / (100 × 100 × 365).
constexpr WideCents interestDivisor = 3'650'000;

} // namespace

std::int64_t calendarDaysBetween(Time from, Time to)
{
  // Both instants become local days before subtracting, so 23:59 on one day to 00:01 on the next
  // counts as one day.
  return daysBetween(dayOf(from), dayOf(to));
}

LocalDate dayOf(Time instant)
{
  // The instant is clamped before conversion, so far-off times still map to a calendar day.
  return localDateOf(clampedTime(instant));
}

InvoiceStanding standingOf(const Json& invoice, const DunningRecord& record, const DunningSettings& settings,
                           Time now)
{
  return standingOf(briefOf(invoice), record, settings, dayOf(now));
}

InvoiceStanding standingOf(const InvoiceBrief& invoice, const DunningRecord& record,
                           const DunningSettings& settings, LocalDate today)
{
  InvoiceStanding standing;
  standing.canceled = invoice.canceled;
  standing.paid = record.paidDate.has_value();
  standing.dueDay = invoice.dueDay;
  // Without a due day the count stays 0, so such an invoice is never overdue. Due the 15th and
  // checked the 20th gives 5; a check before the due day gives 0.
  if (standing.dueDay)
    standing.daysOverdue = std::max(0, daysBetween(*standing.dueDay, today));
  standing.open = !standing.canceled && !standing.paid;
  // The comparison is strict: with a 7-day grace period, day 8 is the first overdue one.
  standing.overdue = standing.open && standing.daysOverdue > settings.gracePeriodDays;
  return standing;
}

int nextLevel(const DunningRecord& record)
{
  return std::min(record.level() + 1, maxLevel);
}

Reminder reminderFor(const Json& invoice, const DunningRecord& record, const DunningSettings& settings,
                     Time now, std::optional<int> level)
{
  const InvoiceBrief brief = briefOf(invoice);
  const InvoiceStanding standing = standingOf(brief, record, settings, dayOf(now));
  Reminder reminder;
  reminder.level = std::clamp(level.value_or(nextLevel(record)), 1, maxLevel);
  // A level-1 reminder charges nothing, so its total is the principal alone.
  reminder.chargeable = reminder.level >= 2;
  reminder.dueDay = standing.dueDay;
  reminder.daysOverdue = standing.daysOverdue;
  reminder.principal = brief.gross;
  reminder.interestRateHundredths = settings.interestRateHundredths;
  if (reminder.chargeable) {
    // A stored credit (a negative total) earns no interest.
    reminder.interest = quotientHalfUp(WideCents{std::max<Cents>(reminder.principal, 0)} *
                                           settings.interestRateHundredths * reminder.daysOverdue,
                                       interestDivisor);
    reminder.flatFee = settings.includeFlatFee ? settings.flatFee : 0;
  }
  reminder.total = reminder.principal + reminder.interest + reminder.flatFee;
  // The deadline counts from the clamped current instant, not from the due day.
  reminder.deadline = addLocalDays(clampedTime(now), static_cast<int>(settings.reminderDeadlineDays));
  return reminder;
}

WideCents taxReserve(WideCents paid, const DunningSettings& settings)
{
  // Example: 12345 cents at 1900 hundredths is 23,455,500 / 10,000 = 2345.55, which rounds up to
  // 2346.
  return quotientHalfUp(paid * settings.reservePercentHundredths, 10'000);
}

} // namespace tallyhour::dunning
