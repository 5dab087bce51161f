#pragma once

#include "billing/dunning/dunning_records.hpp"
#include "billing/dunning/invoice_briefs.hpp"
#include "billing/money/money.hpp"
#include "core/store/store.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The year's revenue against the small-business limits (25,000 relevant, 100,000 ceiling, warning
// from 80 %), and the year's invoiced amount split into paid and unpaid. Both read the store's
// indexes: the invoices by issue time and each project's open billable time.
namespace tallyhour {

inline constexpr Cents relevantThreshold = 2'500'000; // 25,000.00, in the workspace currency as it is
inline constexpr Cents hardCeiling = 10'000'000;      // 100,000.00
inline constexpr Cents warningLevel = 2'000'000;      // 80 % of the threshold

enum class RevenueStatus { safe, approaching, critical, exceeded };
std::string_view name(RevenueStatus status);

// The status of a year's invoiced revenue: `exceeded` above the ceiling, `critical` above the
// threshold (exactly 25,000.00 still keeps the scheme), `approaching` from 80 % of it.
RevenueStatus revenueStatus(Cents invoiced);

struct RevenueOverview {
  int currentYear = 0;
  int previousYear = 0;
  // Net sums of the invoices issued in the year: the limits count turnover without VAT.
  Cents invoicedRevenue = 0;
  Cents previousYearRevenue = 0;
  // Every open billable entry at its project's rate, whenever it started: open work is invoiced in
  // this year even when it was done in the last.
  Cents estimatedOpenRevenue = 0;
  Cents projectedRevenue = 0;
  std::int64_t progressPercent = 0;
  std::int64_t openPercent = 0;
  double invoicedFillPercent = 0;
  double openFillPercent = 0;
  RevenueStatus status = RevenueStatus::safe;
  bool priorYearExceeded = false;
  bool projectedExceeds = false;
  bool hasRevenue = false;
  bool hasEstimates = false;
  // Open billable entries with a duration that have no rate to be priced at.
  std::size_t unpricedOpenEntries = 0;
  bool dataPossiblyIncomplete = false;

  bool operator==(const RevenueOverview&) const = default;
};

// The overview of the local calendar year `now` falls in; `invoices` are the briefs of the store's.
RevenueOverview revenueOverview(const WorkspaceStore& store, const dunning::InvoiceBriefs& invoices,
                                Time now);

// The gross amounts of the year's invoices (not canceled, issued in the local calendar year of `now`),
// paid when the dunning plugin's record of the invoice (as read by dunning::readRecords) holds a paid
// date.
struct PaidSplit {
  Cents paid = 0;
  Cents unpaid = 0;
  Cents total = 0;
  std::int64_t paidPercent = 0; // 0 when nothing was invoiced

  bool operator==(const PaidSplit&) const = default;
};

PaidSplit paidSplit(const dunning::InvoiceBriefs& invoices, const dunning::DunningRecords& records, Time now);

// round(part / whole × 100), halves up; 0 for a whole of 0 or less.
std::int64_t wholePercent(WideCents part, WideCents whole);

} // namespace tallyhour
