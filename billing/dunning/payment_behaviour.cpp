/*
 * Works out each customer's payment behaviour. `paymentBehaviour` groups the non-canceled invoices
 * by the customer id on the invoice, in first-seen order, and names each group. `addInvoice` adds
 * each invoice's counts, amounts and day sums to its group. `addProjects` then adds the time
 * tracked on projects of customers that have a group. `finish` turns the sums into means,
 * percentages, rates and a rating, and the rows are stable-sorted at the end.
 */
#include "billing/dunning/payment_behaviour.hpp"

#include "billing/dunning/reminder_calculation.hpp"
#include "billing/invoices/invoice_queries.hpp"
#include "core/base/text.hpp"
#include "core/store/invoice_index.hpp"

#include <algorithm>
#include <unordered_map>

namespace tallyhour::dunning {
namespace {

constexpr std::int64_t msPerHour = 3'600'000;
// Rating limits in tenths of a day: up to 3.0 days is good, up to 14.0 is watch, anything longer
// is alert.
constexpr std::int64_t goodDelayTenths = 30;
constexpr std::int64_t watchDelayTenths = 140;

// Day counts and rates gathered for one customer before the means are taken.
struct Gathered {
  CustomerBehaviour row;
  std::int64_t paymentDaysSum = 0;
  std::int64_t paymentValues = 0;
  std::int64_t delaySum = 0;
  std::int64_t delayValues = 0;
  std::int64_t onTime = 0;
  std::int64_t trackedMs = 0;
  WideCents ratedCentsMs = 0; // Σ project rate × duration over projects with a positive rate
  std::int64_t ratedMs = 0;
};

Rating ratingFor(std::int64_t tenths)
{
  if (tenths <= goodDelayTenths)
    return Rating::good;
  return tenths <= watchDelayTenths ? Rating::watch : Rating::alert;
}

// Mean times ten, rounded half up. Example: delays of 3, 3 and 4 days give 100/3 = 33.3, so 33
// tenths, or 3.3 days. With no values the result is none, not zero.
std::optional<std::int64_t> meanTenths(std::int64_t sum, std::int64_t count)
{
  if (count == 0)
    return std::nullopt;
  return static_cast<std::int64_t>(quotientHalfUp(WideCents{sum} * 10, count));
}

// Paid invoices return early, so they never count as open or overdue. The paid path dereferences
// `record.paidDate`, so a paid standing must come with a paid date.
void addInvoice(Gathered& gathered, const InvoiceBrief& invoice, const DunningRecord& record,
                const DunningSettings& settings, LocalDate today)
{
  CustomerBehaviour& row = gathered.row;
  const InvoiceStanding standing = standingOf(invoice, record, settings, today);
  const Cents gross = invoice.gross;
  ++row.invoices;
  row.invoicedNet += invoice.net;
  if (standing.paid) {
    ++row.paid;
    row.paidAmount += gross;
    if (const auto issued = invoice.issued) {
      gathered.paymentDaysSum += std::max<std::int64_t>(0, calendarDaysBetween(*issued, *record.paidDate));
      ++gathered.paymentValues;
    }
    if (standing.dueDay) {
      // Example: due on the 10th and paid on the 14th gives a delay of 4, adding 4 to the sum and
      // not counting as on time. Paid on the 8th gives -2, adding 0 but counting as on time,
      // because the sum is clamped while the on-time test uses the raw delay.
      const std::int64_t delay = daysBetween(*standing.dueDay, dayOf(*record.paidDate));
      gathered.delaySum += std::max<std::int64_t>(0, delay);
      ++gathered.delayValues;
      gathered.onTime += delay <= 0 ? 1 : 0;
    }
    return;
  }
  ++row.open;
  row.openAmount += gross;
  if (standing.overdue) {
    ++row.overdueCount;
    row.overdueAmount += gross;
    row.longestOverdue = std::max(row.longestOverdue, standing.daysOverdue);
  }
}

// Every entry of a customer's projects counts, billable or not; the project's total is kept by the
// entry index, so this costs the projects, not the entries.
void addProjects(std::unordered_map<std::string, Gathered>& groups, const BehaviourSources& sources)
{
  for (const Project& project : sources.state.projects) {
    const auto group = project.customerId ? groups.find(*project.customerId) : groups.end();
    const ProjectEntries* entries = sources.entries.project(project.id);
    if (group == groups.end() || !entries)
      continue;
    Gathered& gathered = group->second;
    const Time totalMs = entries->totalMs;
    gathered.trackedMs += totalMs;
    const Cents rate = centsOf(project.hourlyRate).value_or(0);
    if (rate > 0) {
      gathered.ratedCentsMs += WideCents{rate} * totalMs;
      gathered.ratedMs += totalMs;
    }
  }
}

// Tracked time becomes hundredths of an hour: 5,400,000 ms gives 150. The effective rate is net
// cents per tracked hour: 30,000 cents over 7,200,000 ms gives 15,000. The nominal rate is the
// project rates weighted by time. The rating goes by the average delay when there is one;
// otherwise by the longest overdue days converted to tenths; otherwise the customer stays unrated.
CustomerBehaviour finish(Gathered& gathered)
{
  CustomerBehaviour row = std::move(gathered.row);
  row.averagePaymentTenths = meanTenths(gathered.paymentDaysSum, gathered.paymentValues);
  row.averageDelayTenths = meanTenths(gathered.delaySum, gathered.delayValues);
  if (gathered.delayValues > 0)
    row.onTimePercent =
        static_cast<std::int64_t>(quotientHalfUp(WideCents{gathered.onTime} * 100, gathered.delayValues));
  row.trackedHundredthHours =
      static_cast<std::int64_t>(quotientHalfUp(WideCents{gathered.trackedMs} * 100, msPerHour));
  if (gathered.trackedMs > 0)
    row.effectiveRate = quotientHalfUp(row.invoicedNet * msPerHour, gathered.trackedMs);
  if (gathered.ratedMs > 0)
    row.nominalRate = quotientHalfUp(gathered.ratedCentsMs, gathered.ratedMs);
  if (row.averageDelayTenths)
    row.rating = ratingFor(*row.averageDelayTenths);
  else if (row.overdueCount > 0)
    row.rating = ratingFor(row.longestOverdue * 10);
  return row;
}

} // namespace

std::string_view name(Rating rating)
{
  switch (rating) {
  case Rating::good:
    return "good";
  case Rating::watch:
    return "watch";
  case Rating::alert:
    return "alert";
  case Rating::unrated:
    return "unrated";
  }
  // Reached only for a value outside the listed enumerators.
  return "unrated";
}

std::vector<CustomerBehaviour> paymentBehaviour(const BehaviourSources& sources,
                                                const DunningRecords& records,
                                                const DunningSettings& settings, Time now, const I18n& i18n)
{
  const WorkspaceState& state = sources.state;
  // Keys view the ids inside `state.customers`, so the map is valid only while the state is
  // unchanged.
  std::unordered_map<std::string_view, const Customer*> current;
  for (const Customer& customer : state.customers)
    current.emplace(customer.id, &customer);

  std::unordered_map<std::string, Gathered> groups;
  std::vector<std::string> order;
  const LocalDate today = dayOf(now);
  for (const InvoiceBrief* invoice : sources.invoices.all()) {
    if (invoice->canceled)
      continue;
    const std::string& id = invoice->customerId;
    // The first invoice of a customer creates the group. Its name comes from the current customer,
    // else the invoice's customer copy, else stays empty; an empty id gets the no-customer text.
    auto [group, added] = groups.try_emplace(id);
    if (added) {
      order.push_back(id);
      const auto found = current.find(id);
      const auto copy = invoice->invoice->find("customer");
      group->second.row.customerId = id;
      if (id.empty())
        group->second.row.name = i18n.t("dunning.noCustomer");
      else if (found != current.end())
        group->second.row.name = found->second->name;
      else if (copy != invoice->invoice->end() && copy->is_object())
        group->second.row.name = invoiceText(*copy, "name");
    }
    addInvoice(group->second, *invoice, recordOf(records, invoice->id), settings, today);
  }
  addProjects(groups, sources);

  std::vector<CustomerBehaviour> rows;
  rows.reserve(order.size());
  // Rows are built in first-seen order, since the map's iteration order is unspecified. The stable
  // sort then keeps that order among rows that tie on both amounts and collate equal by name.
  for (const std::string& id : order)
    rows.push_back(finish(groups.at(id)));
  const Language language = i18n.language();
  std::ranges::stable_sort(rows, [&](const CustomerBehaviour& a, const CustomerBehaviour& b) {
    if (a.overdueAmount != b.overdueAmount)
      return a.overdueAmount > b.overdueAmount;
    if (a.openAmount != b.openAmount)
      return a.openAmount > b.openAmount;
    return collate(language, a.name, b.name) < 0;
  });
  return rows;
}

} // namespace tallyhour::dunning
