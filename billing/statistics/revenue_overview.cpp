#include "billing/statistics/revenue_overview.hpp"

#include "billing/dunning/dunning_records.hpp"
#include "billing/statistics/statistics_rows.hpp"
#include "core/calendar/local_date.hpp"
#include "core/timesheet/entry_row.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// The invoices issued in a local calendar year that count, each handed over with its issue date.
template <class Visit> void forInvoicesOfYear(const WorkspaceStore& store, int year, Visit visit)
{
  const Time start = localMidnight({year, 1, 1});
  const Time end = localMidnight({year + 1, 1, 1});
  const auto& byIssue = store.invoiceIndex().byIssue();
  // The index orders by issue date, falling back to the creation time for invoices without one;
  // those are passed over below.
  for (auto at = byIssue.lower_bound({start, std::string(), 0}); at != byIssue.end() && at->issued < end;
       ++at) {
    const Json& invoice = store.state().invoices[at->position];
    const auto issued = countedIssueDate(invoice);
    if (issued && start <= *issued && *issued < end)
      visit(invoice);
  }
}

Cents netRevenueOfYear(const WorkspaceStore& store, int year)
{
  WideCents sum = 0;
  forInvoicesOfYear(store, year, [&](const Json& invoice) { sum += storedCents(invoice, "netTotal"); });
  return static_cast<Cents>(std::clamp<WideCents>(sum, -centsLimit, centsLimit));
}

double fillPercent(Cents amount, double most)
{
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
  return invoiced < warningLevel ? RevenueStatus::safe : RevenueStatus::approaching;
}

std::int64_t wholePercent(WideCents part, WideCents whole)
{
  return whole > 0 ? static_cast<std::int64_t>(quotientHalfUp(part * 100, whole)) : 0;
}

RevenueOverview revenueOverview(const WorkspaceStore& store, Time now)
{
  RevenueOverview overview;
  overview.currentYear = localDateOf(now).year;
  overview.previousYear = overview.currentYear - 1;
  overview.invoicedRevenue = netRevenueOfYear(store, overview.currentYear);
  overview.previousYearRevenue = netRevenueOfYear(store, overview.previousYear);

  const RecordLookup lookup(store.state());
  WideCents open = 0;
  for (const auto& [projectId, entries] : store.entryIndex().projects()) {
    const double rate = projectHourlyRate(lookup.project(projectId));
    // Each project's open time is priced once, as a whole.
    if (rate > 0)
      open += std::max<Cents>(0, timeAmount(entries.openBillableMs, rate).value_or(0));
    else
      overview.unpricedOpenEntries += entries.openBillableCount;
  }
  overview.estimatedOpenRevenue = static_cast<Cents>(std::min<WideCents>(open, centsLimit));
  overview.projectedRevenue = overview.invoicedRevenue + overview.estimatedOpenRevenue;

  overview.progressPercent = wholePercent(overview.invoicedRevenue, relevantThreshold);
  overview.openPercent = std::max<std::int64_t>(
      0, wholePercent(overview.projectedRevenue, relevantThreshold) - overview.progressPercent);
  overview.invoicedFillPercent = fillPercent(overview.invoicedRevenue, 100);
  overview.openFillPercent = fillPercent(overview.estimatedOpenRevenue, 100 - overview.invoicedFillPercent);
  overview.status = revenueStatus(overview.invoicedRevenue);
  overview.priorYearExceeded = overview.previousYearRevenue > relevantThreshold;
  overview.projectedExceeds =
      overview.invoicedRevenue < relevantThreshold && overview.projectedRevenue >= relevantThreshold;
  overview.hasRevenue = overview.invoicedRevenue > 0 || overview.estimatedOpenRevenue > 0;
  overview.hasEstimates = overview.estimatedOpenRevenue > 0;
  overview.dataPossiblyIncomplete = overview.unpricedOpenEntries > 0;
  return overview;
}

PaidSplit paidSplit(const WorkspaceStore& store, Time now)
{
  WideCents paid = 0;
  WideCents unpaid = 0;
  forInvoicesOfYear(store, localDateOf(now).year, [&](const Json& invoice) {
    const Cents gross = storedCents(invoice, "grossTotal");
    (dunning::storedPaidDate(store.state(), invoiceText(invoice, "id")) ? paid : unpaid) += gross;
  });
  const auto clamped = [](WideCents sum) {
    return static_cast<Cents>(std::clamp<WideCents>(sum, -centsLimit, centsLimit));
  };
  PaidSplit split{.paid = clamped(paid), .unpaid = clamped(unpaid), .total = clamped(paid + unpaid)};
  split.paidPercent = wholePercent(split.paid, split.total);
  return split;
}

} // namespace tallyhour
