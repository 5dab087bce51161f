/*
 * Invoice operations that change the workspace store. Each one first checks the `invoicing`
 * capability, then validates, then applies its changes through a `StoreTransaction` whose scope
 * closes before any plugin hook is emitted. Creation locks the billed entries and moves
 * `nextInvoiceNumber` on. `deleteInvoice` keeps the record as canceled, while `discardInvoice`
 * erases it and may hand its number out again. Both reopen the covered entries through
 * `releaseEntries`.
 */
#include "billing/invoices/invoice_store.hpp"

#include "core/store/transaction.hpp"

#include <algorithm>

namespace tallyhour {

Result<Json> InvoiceStore::previewInvoice(std::string_view projectId, const EntryFilter& filter) const
{
  if (auto missing = store_.missingCapability("invoicing"))
    return std::unexpected(*missing);
  return buildInvoice(store_, projectId, filter, InvoiceKind::preview);
}

Result<Json> InvoiceStore::createInvoice(std::string_view projectId, const EntryFilter& filter)
{
  if (auto missing = store_.missingCapability("invoicing"))
    return std::unexpected(*missing);
  // `buildInvoice` does all the validation before the transaction opens, so a refusal leaves the
  // store untouched.
  Json invoice = TRY(buildInvoice(store_, projectId, filter, InvoiceKind::issued));
  const std::string id = invoice["id"].get<std::string>();
  {
    StoreTransaction transaction(store_);
    // The next invoice gets the number after this one, even when `seq` came from the index rather
    // than the company counter.
    transaction.company().nextInvoiceNumber = invoice["seq"].get<std::int64_t>() + 1;
    for (const Json& entryId : invoice["entryIds"]) {
      // The position is dereferenced unchecked. The ids were taken from the entry index by
      // `buildInvoice` in this same call.
      const auto position =
          store_.entryIndex().position(store_.state().entries, entryId.get_ref<const std::string&>());
      // Each entry is copied, changed and handed to `replaceEntry` rather than edited in place, so
      // the change goes through the transaction.
      TimeEntry entry = store_.state().entries[*position];
      entry.invoiced = true;
      entry.invoiceId = id;
      transaction.replaceEntry(*position, std::move(entry));
    }
    transaction.appendInvoice(invoice);
  }
  // The record of 1,000 entries is large: the payload takes it over and hands it back, one copy in all.
  Json payload{{"invoice", std::move(invoice)}};
  store_.emitHook("invoice:created", payload);
  // Returns the invoice as it stands in the payload after the hook has run.
  return std::move(payload["invoice"]);
}

void InvoiceStore::releaseEntries(StoreTransaction& transaction, const Json& invoice)
{
  // The invoice lists the entries it covers; only those still pointing at it are released.
  const std::string id = invoiceText(invoice, "id");
  const auto entryIds = invoice.find("entryIds");
  // A record without an `entryIds` array releases nothing.
  if (entryIds == invoice.end() || !entryIds->is_array())
    return;
  for (const Json& entryId : *entryIds) {
    if (!entryId.is_string())
      continue;
    const auto position =
        store_.entryIndex().position(store_.state().entries, entryId.get_ref<const std::string&>());
    if (!position)
      continue;
    const TimeEntry& current = store_.state().entries[*position];
    // Skips entries that are already released or that now point at another invoice.
    if (!current.invoiceId || *current.invoiceId != id)
      continue;
    TimeEntry entry = current;
    entry.invoiced = false;
    entry.invoiceId = std::nullopt;
    transaction.replaceEntry(*position, std::move(entry));
  }
}

Result<std::optional<Json>> InvoiceStore::deleteInvoice(std::string_view invoiceId)
{
  if (auto missing = store_.missingCapability("invoicing"))
    return std::unexpected(*missing);
  const auto position = store_.invoiceIndex().position(invoiceId);
  // An unknown id is a success with no record, not an error.
  if (!position)
    return std::optional<Json>();
  Json invoice = store_.state().invoices[*position];
  // Refusing a second cancel keeps the first `canceledAt` and avoids releasing entries twice.
  if (isCanceled(invoice))
    return std::unexpected(invoiceError(store_, "invoiceAlreadyCanceled"));
  // The record stays in the list with its `seq`, so its number remains used.
  invoice["status"] = "canceled";
  invoice["canceledAt"] = store_.clock().now();
  {
    StoreTransaction transaction(store_);
    // The entries are released from the local copy's `entryIds` before the stored record is
    // replaced.
    releaseEntries(transaction, invoice);
    transaction.replaceInvoice(*position, invoice);
  }
  store_.emitHook("invoice:deleted", Json{{"invoice", invoice}, {"invoiceId", invoice["id"]}});
  return std::optional<Json>(std::move(invoice));
}

Result<Json> InvoiceStore::discardInvoice(std::string_view invoiceId, bool confirmedUnused)
{
  if (auto missing = store_.missingCapability("invoicing"))
    return std::unexpected(*missing);
  // Without the confirmation the request is refused even for a discardable invoice.
  // `canDiscardInvoice` succeeds only for an indexed position, which the dereference below relies
  // on.
  if (!confirmedUnused || !canDiscardInvoice(store_, invoiceId))
    return std::unexpected(invoiceError(store_, "invoiceNotDiscardable"));
  const std::size_t position = *store_.invoiceIndex().position(invoiceId);
  Json invoice = store_.state().invoices[position];
  // A record without a `seq` counts as 0.
  const std::int64_t seq = invoiceInteger(invoice, "seq").value_or(0);
  {
    StoreTransaction transaction(store_);
    releaseEntries(transaction, invoice);
    transaction.eraseInvoice(position);
    // The number may be given again when nothing was numbered after it.
    const CompanyProfile& company = store_.state().company;
    // The counter rolls back only when the invoice belongs to the current prefix and was the last
    // one numbered. For example, with seq 7 and next 8, the next number becomes 7 unless the index
    // reports a higher free number.
    if (company.invoiceNumberPrefix == invoicePrefix(invoice) && company.nextInvoiceNumber == seq + 1) {
      const std::int64_t nextFree = store_.invoiceIndex().nextFreeNumber(company.invoiceNumberPrefix);
      transaction.company().nextInvoiceNumber = std::max(seq, nextFree);
    }
  }
  store_.emitHook("invoice:deleted",
                  Json{{"invoice", invoice}, {"invoiceId", invoice["id"]}, {"discarded", true}});
  return invoice;
}

Result<Json> InvoiceStore::markInvoiceSent(std::string_view invoiceId, std::optional<Time> at)
{
  if (auto missing = store_.missingCapability("invoicing"))
    return std::unexpected(*missing);
  const auto position = store_.invoiceIndex().position(invoiceId);
  if (!position)
    return std::unexpected(invoiceError(store_, "invoiceNotFound"));
  Json invoice = store_.state().invoices[*position];
  // An invoice that is already sent is returned as stored, without an error, and keeps its first
  // `sentAt`.
  if (isSent(invoice))
    return invoice;
  invoice["sentAt"] = at.value_or(store_.clock().now());
  // The temporary transaction lives only to the end of this statement.
  StoreTransaction(store_).replaceInvoice(*position, invoice);
  return invoice;
}

} // namespace tallyhour
