#pragma once

#include "billing/dunning/dunning_records.hpp"
#include "billing/dunning/invoice_briefs.hpp"
#include "core/i18n/i18n.hpp"
#include "core/store/entry_index.hpp"

#include <optional>
#include <string>
#include <vector>

// How each customer pays: counts and sums of paid, open and overdue invoices, payment times and
// delays, the effective hourly rate over every hour tracked for the customer, and a rating.
namespace tallyhour::dunning {

enum class Rating { good, watch, alert, unrated };
std::string_view name(Rating rating);

struct CustomerBehaviour {
  std::string customerId; // empty: invoices without customer
  std::string name;
  std::int64_t invoices = 0;
  std::int64_t paid = 0;
  std::int64_t open = 0;
  WideCents paidAmount = 0;
  WideCents openAmount = 0;
  std::int64_t overdueCount = 0;
  WideCents overdueAmount = 0;
  std::int64_t longestOverdue = 0;
  // Means in tenths of a day, halves up; none without values.
  std::optional<std::int64_t> averagePaymentTenths;
  std::optional<std::int64_t> averageDelayTenths;
  // On-time share in whole percent, halves up.
  std::optional<std::int64_t> onTimePercent;
  WideCents invoicedNet = 0;
  std::int64_t trackedHundredthHours = 0;
  std::optional<WideCents> effectiveRate;
  std::optional<WideCents> nominalRate;
  Rating rating = Rating::unrated;
};

// Over the non-canceled invoices, grouped by their customer copy's id, with the customers and
// projects of the state and the time of the projects' entries (`entries`, the state's entry index);
// sorted by overdue amount, then open amount (both descending), then name.
struct BehaviourSources {
  const WorkspaceState& state;
  const EntryIndex& entries;
  const InvoiceBriefs& invoices;
};
std::vector<CustomerBehaviour> paymentBehaviour(const BehaviourSources& sources,
                                                const DunningRecords& records,
                                                const DunningSettings& settings, Time now, const I18n& i18n);

} // namespace tallyhour::dunning
