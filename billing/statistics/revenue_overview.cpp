/*
 * Computes the current local year's revenue against fixed limits, and splits the year's gross
 * invoicing into paid and unpaid. Invoice sums pass one year filter, are added as 128-bit
 * integers, then clamped back into Cents. Open work is priced per project from the entry index.
 */
#include "billing/statistics/revenue_overview.hpp"

#include "core/calendar/local_date.hpp"
#include "core/timesheet/entry_row.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// The invoices issued in a local calendar year that count: not canceled, with a positive issue date.
template <class Visit> void forInvoicesOfYear(const dunning::InvoiceBriefs& invoices, int year, Visit visit)
{
  // A half-open range at local midnight, so an invoice issued exactly at the start of a year
  // counts for that year only.
  const Time start = localMidnight({year, 1, 1});
  const Time end = localMidnight({year + 1, 1, 1});
  for (const dunning::InvoiceBrief* invoice : invoices.all())
    if (!invoice->canceled && invoice->issued && *invoice->issued > 0 && start <= *invoice->issued &&
        *invoice->issued < end)
      visit(*invoice);
}

Cents clampedSum(WideCents sum)
{
  // Clamped to ±centsLimit (10^15 cents), so the result fits Cents.
  return static_cast<Cents>(std::clamp<WideCents>(sum, -centsLimit, centsLimit));
}

Cents netRevenueOfYear(const dunning::InvoiceBriefs& invoices, int year)
{
  WideCents sum = 0;
  forInvoicesOfYear(invoices, year, [&](const dunning::InvoiceBrief& invoice) { sum += invoice.net; });
  return clampedSum(sum);
}

double fillPercent(Cents amount, double most)
{
  // The share of the threshold as a bar length, cut to 0 at the bottom and to `most` at the top.
  return std::clamp(static_cast<double>(amount) / static_cast<double>(relevantThreshold) * 100, 0.0, most);
}

} // namespace

std::string_view name(RevenueStatus status)
{
  switch (status) {
  case RevenueStatus::safe:
    return "safe";
  case RevenueStatus::approaching:
    return "approaching";
  case RevenueStatus::critical:
    return "critical";
  case RevenueStatus::exceeded:
    return "exceeded";
  }
  return "safe";
}

RevenueStatus revenueStatus(Cents invoiced)
{
  if (invoiced > hardCeiling)
    return RevenueStatus::exceeded;
  if (invoiced > relevantThreshold)
    return RevenueStatus::critical;
  // 2,000,000 cents is already approaching. Exactly 2,500,000 stays approaching; only 2,500,001 is
  // critical, and 10,000,000 is still critical.
  return invoiced < warningLevel ? RevenueStatus::safe : RevenueStatus::approaching;
}

std::int64_t wholePercent(WideCents part, WideCents whole)
{
  // part is scaled before dividing, so rounding happens once: 1,875,000 of 2,500,000 gives
  // 187,500,000 / 2,500,000 = 75.
  return whole > 0 ? static_cast<std::int64_t>(quotientHalfUp(part * 100, whole)) : 0;
}

RevenueOverview revenueOverview(const WorkspaceStore& store, const dunning::InvoiceBriefs& invoices, Time now)
{
  RevenueOverview overview;
  overview.currentYear = localDateOf(now).year;
  overview.previousYear = overview.currentYear - 1;
  overview.invoicedRevenue = netRevenueOfYear(invoices, overview.currentYear);
  overview.previousYearRevenue = netRevenueOfYear(invoices, overview.previousYear);

  WideCents open = 0;
  for (const auto& [projectId, entries] : store.entryIndex().projects()) {
    if (entries.openBillableCount == 0)
      continue;
    // A refused or negative amount adds nothing. Projects without a positive rate only have their
    // open entries counted as unpriced.
    const double rate = projectHourlyRate(store.findProject(projectId));
    // Each project's open time is priced once, as a whole.
    if (rate > 0)
      open += std::max<Cents>(0, timeAmount(entries.openBillableMs, rate).value_or(0));
    else
      overview.unpricedOpenEntries += entries.openBillableCount;
  }
  overview.estimatedOpenRevenue = static_cast<Cents>(std::min<WideCents>(open, centsLimit));
  // Both terms are at most 10^15 cents, so the sum cannot overflow.
  overview.projectedRevenue = overview.invoicedRevenue + overview.estimatedOpenRevenue;

  overview.progressPercent = wholePercent(overview.invoicedRevenue, relevantThreshold);
  // Rounded projected percent minus rounded invoiced percent, so the two shown numbers add up to
  // the projected one; never below 0.
  overview.openPercent = std::max<std::int64_t>(
      0, wholePercent(overview.projectedRevenue, relevantThreshold) - overview.progressPercent);
  overview.invoicedFillPercent = fillPercent(overview.invoicedRevenue, 100);
  // The open bar gets only what the invoiced bar left; with invoiced at 100, open fills 0.
  overview.openFillPercent = fillPercent(overview.estimatedOpenRevenue, 100 - overview.invoicedFillPercent);
  overview.status = revenueStatus(overview.invoicedRevenue);
  overview.priorYearExceeded = overview.previousYearRevenue > relevantThreshold;
  // True only when the open estimate, not the invoices alone, crosses the threshold.
  overview.projectedExceeds =
      overview.invoicedRevenue < relevantThreshold && overview.projectedRevenue >= relevantThreshold;
  overview.hasRevenue = overview.invoicedRevenue > 0 || overview.estimatedOpenRevenue > 0;
  overview.hasEstimates = overview.estimatedOpenRevenue > 0;
  overview.dataPossiblyIncomplete = overview.unpricedOpenEntries > 0;
  return overview;
}

PaidSplit paidSplit(const dunning::InvoiceBriefs& invoices, const dunning::DunningRecords& records, Time now)
{
  WideCents paid = 0;
  WideCents unpaid = 0;
  // An invoice counts as paid when its dunning record holds a paid date; either way, its gross
  // amount is added.
  forInvoicesOfYear(invoices, localDateOf(now).year, [&](const dunning::InvoiceBrief& invoice) {
    (dunning::recordOf(records, invoice.id).paidDate ? paid : unpaid) += invoice.gross;
  });
  PaidSplit split{.paid = clampedSum(paid), .unpaid = clampedSum(unpaid), .total = clampedSum(paid + unpaid)};
  split.paidPercent = wholePercent(split.paid, split.total);
  return split;
}

} // namespace tallyhour
