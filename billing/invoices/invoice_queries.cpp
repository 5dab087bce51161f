/*
 * Read-only queries over the stored invoice JSON records and the dunning records. Lookups go
 * through the store's invoice index, which yields positions into `state().invoices`. Fields are
 * read with `invoiceText` and `invoiceInteger`, and missing or mistyped members fall back instead
 * of failing. The discard check tests notLatest, sent, paid and reminder in that order, and the
 * first match is returned.
 */
#include "billing/invoices/invoice_queries.hpp"

#include "billing/dunning/dunning_records.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// Payment terms beyond some 270 years are read as that, so that every due date stays a calendar day.
constexpr std::int64_t maxTermDays = 100'000;
constexpr Time earliestIssue = -62'135'596'800'000; // 0001-01-01
constexpr Time latestIssue = 253'402'300'799'999;   // 9999-12-31

// A member counts when it is present, not null and not an empty string. A 0 or `false` still
// counts.
bool hasMember(const Json& record, std::string_view key)
{
  const auto member = record.find(key);
  return member != record.end() && !member->is_null() &&
         !(member->is_string() && member->get_ref<const std::string&>().empty());
}

} // namespace

std::string_view name(DiscardBlocker blocker)
{
  switch (blocker) {
  case DiscardBlocker::notLatest:
    return "notLatest";
  case DiscardBlocker::sent:
    return "sent";
  case DiscardBlocker::paid:
    return "paid";
  case DiscardBlocker::reminder:
    return "reminder";
  }
  // Reached only for a value outside the enum's cases.
  return "notLatest";
}

bool isCanceled(const Json& invoice)
{
  return invoiceText(invoice, "status") == "canceled";
}

std::optional<LocalDate> invoiceDueDay(const Json& invoice)
{
  const auto issued = invoiceInteger(invoice, "issueDate");
  if (!issued)
    return std::nullopt;
  // A missing term makes the invoice due on its issue day. Negative terms clamp to 0 and longer
  // ones to `maxTermDays`, and clamping the issue time keeps `localDateOf` within its calendar
  // range. For example, an issue on the 10th with a 14-day term is due on the 24th.
  const std::int64_t termDays = invoiceInteger(invoice, "paymentTermDays").value_or(0);
  return addDays(localDateOf(std::clamp(*issued, earliestIssue, latestIssue)),
                 static_cast<int>(std::clamp<std::int64_t>(termDays, 0, maxTermDays)));
}

Currency invoiceCurrency(const Json& invoice)
{
  const auto company = invoice.find("company");
  // Only the exact text `USD` in the company copy gives USD. A missing or non-object company and
  // every other text give EUR.
  return company != invoice.end() && company->is_object() && invoiceText(*company, "currency") == "USD"
             ? Currency::USD
             : Currency::EUR;
}

bool isSent(const Json& invoice)
{
  const auto sentAt = invoice.find("sentAt");
  // Only a numeric `sentAt` counts, so the null that `buildInvoice` writes reads as unsent.
  return sentAt != invoice.end() && sentAt->is_number();
}

const Json* findInvoice(const WorkspaceStore& store, std::string_view invoiceId)
{
  const auto position = store.invoiceIndex().position(invoiceId);
  return position ? &store.state().invoices[*position] : nullptr;
}

bool isInvoicePaid(const WorkspaceStore& store, std::string_view invoiceId)
{
  // Paid means exactly that the dunning module returns a stored paid date for this id.
  return dunning::storedPaidDate(store.state(), invoiceId).has_value();
}

std::optional<DiscardBlocker> getInvoiceDiscardBlocker(const WorkspaceStore& store,
                                                       std::string_view invoiceId)
{
  const InvoiceList& invoices = store.state().invoices;
  const auto candidate = store.invoiceIndex().deletionCandidate(invoices);
  const auto position = store.invoiceIndex().position(invoiceId);
  // An unknown id, a store without a candidate, and any invoice other than the candidate all
  // report `notLatest`.
  if (!candidate || !position || *candidate != *position)
    return DiscardBlocker::notLatest;
  // Being sent is checked before the dunning record is looked at.
  if (isSent(invoices[*candidate]))
    return DiscardBlocker::sent;
  const Json* record = dunning::storedRecord(store.state(), invoiceId);
  // Without a dunning record, nothing further blocks the discard.
  if (!record)
    return std::nullopt;
  if (hasMember(*record, "paidDate"))
    return DiscardBlocker::paid;
  const auto history = record->find("history");
  const auto level = record->find("level");
  // The invoice counts as dunned when `history` is a non-empty array or `level` is a non-zero
  // number.
  const bool dunned = (history != record->end() && history->is_array() && !history->empty()) ||
                      (level != record->end() && level->is_number() && level->get<double>() != 0);
  return dunned ? std::optional(DiscardBlocker::reminder) : std::nullopt;
}

bool canDiscardInvoice(const WorkspaceStore& store, std::string_view invoiceId)
{
  return !getInvoiceDiscardBlocker(store, invoiceId).has_value();
}

bool canMarkInvoiceSent(const WorkspaceStore& store, std::string_view invoiceId)
{
  const Json* invoice = findInvoice(store, invoiceId);
  return invoice && !isSent(*invoice);
}

std::vector<const Json*> getProjectInvoices(const WorkspaceStore& store, std::string_view projectId)
{
  std::vector<const Json*> invoices;
  for (const std::size_t position : store.invoiceIndex().project(projectId))
    invoices.push_back(&store.state().invoices[position]);
  // Newest issue date first; equal dates put the later-created invoice first.
  std::ranges::reverse(invoices);
  // A missing issue date sorts as 0, behind every positive date.
  std::ranges::stable_sort(invoices, [](const Json* a, const Json* b) {
    return invoiceInteger(*a, "issueDate").value_or(0) > invoiceInteger(*b, "issueDate").value_or(0);
  });
  return invoices;
}

std::string_view invoiceStatus(const WorkspaceStore& store, const Json& invoice)
{
  // Canceled wins over paid, and paid wins over sent.
  if (isCanceled(invoice))
    return "canceled";
  if (isInvoicePaid(store, invoiceText(invoice, "id")))
    return "paid";
  return isSent(invoice) ? "sent" : "issued";
}

} // namespace tallyhour
