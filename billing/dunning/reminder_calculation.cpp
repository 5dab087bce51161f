#include "billing/dunning/reminder_calculation.hpp"

#include "billing/invoices/invoice_queries.hpp"

#include <algorithm>
#include <cmath>

namespace tallyhour::dunning {
namespace {

// Interest per day: cents × rate in hundredths × days / (100 × 100 × 365).
constexpr WideCents interestDivisor = 3'650'000;

Cents centsMember(const Json& invoice, std::string_view key)
{
  const auto member = invoice.find(key);
  if (member == invoice.end() || !member->is_number())
    return 0;
  return centsOf(member->get<double>()).value_or(0);
}

} // namespace

std::int64_t calendarDaysBetween(Time from, Time to)
{
  return daysBetween(localDateOf(clampedTime(from)), localDateOf(clampedTime(to)));
}

Cents grossOf(const Json& invoice)
{
  return centsMember(invoice, "grossTotal");
}

Cents netOf(const Json& invoice)
{
  return centsMember(invoice, "netTotal");
}

InvoiceStanding standingOf(const Json& invoice, const DunningRecord& record, const DunningSettings& settings,
                           Time now)
{
  InvoiceStanding standing;
  standing.canceled = isCanceled(invoice);
  standing.paid = record.paidDate.has_value();
  standing.dueDate = invoiceDueDate(invoice);
  if (standing.dueDate)
    standing.daysOverdue = std::max<std::int64_t>(0, calendarDaysBetween(*standing.dueDate, now));
  standing.open = !standing.canceled && !standing.paid;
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
  const InvoiceStanding standing = standingOf(invoice, record, settings, now);
  Reminder reminder;
  reminder.level = std::clamp(level.value_or(nextLevel(record)), 1, maxLevel);
  reminder.chargeable = reminder.level >= 2;
  reminder.dueDate = standing.dueDate;
  reminder.daysOverdue = standing.daysOverdue;
  reminder.principal = grossOf(invoice);
  reminder.interestRateHundredths = settings.interestRateHundredths;
  if (reminder.chargeable) {
    // A stored credit (a negative total) earns no interest.
    reminder.interest = quotientHalfUp(WideCents{std::max<Cents>(reminder.principal, 0)} *
                                           settings.interestRateHundredths * reminder.daysOverdue,
                                       interestDivisor);
    reminder.flatFee = settings.includeFlatFee ? settings.flatFee : 0;
  }
  reminder.total = reminder.principal + reminder.interest + reminder.flatFee;
  reminder.deadline = addLocalDays(clampedTime(now), static_cast<int>(settings.reminderDeadlineDays));
  return reminder;
}

WideCents paidInYearOf(const InvoiceList& invoices, const DunningRecords& records, Time now)
{
  const int year = localDateOf(clampedTime(now)).year;
  WideCents paid = 0;
  for (const Json& invoice : invoices) {
    const auto id = invoice.find("id");
    if (id == invoice.end() || !id->is_string() || isCanceled(invoice))
      continue;
    const DunningRecord& record = recordOf(records, id->get_ref<const std::string&>());
    if (record.paidDate && localDateOf(*record.paidDate).year == year)
      paid += grossOf(invoice);
  }
  return paid;
}

WideCents taxReserve(WideCents paid, const DunningSettings& settings)
{
  return quotientHalfUp(paid * settings.reservePercentHundredths, 10'000);
}

} // namespace tallyhour::dunning
