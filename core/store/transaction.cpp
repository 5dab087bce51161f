#include "core/store/transaction.hpp"

namespace tallyhour {

StoreTransaction::~StoreTransaction()
{
  if (reindex_)
    store_.entryIndex_ = EntryIndex(store_.state_.entries);
  store_.publish(change_);
  for (const auto& [name, payload] : hooks_)
    store_.emitHook(name, payload);
}

void StoreTransaction::appendEntry(TimeEntry entry)
{
  change_.addRecord(StateKey::entries, entry.id);
  if (!reindex_)
    store_.entryIndex_.added(entry, state().entries.size());
  state().entries.push_back(std::move(entry));
}

void StoreTransaction::replaceEntry(std::size_t position, TimeEntry entry)
{
  auto& entries = state().entries;
  if (entries[position] == entry)
    return;
  change_.addRecord(StateKey::entries, entry.id);
  if (!reindex_)
    store_.entryIndex_.replaced(entries[position], entry, position);
  entries.mutableAt(position) = std::move(entry);
}

void StoreTransaction::removeEntry(std::size_t position)
{
  auto& entries = state().entries;
  const std::size_t last = entries.size() - 1;
  change_.addRecord(StateKey::entries, entries[position].id);
  if (!reindex_) {
    store_.entryIndex_.removed(entries[position], position);
    if (position != last)
      store_.entryIndex_.moved(entries[last], last, position);
  }
  if (position != last)
    entries.mutableAt(position) = entries[last];
  entries.pop_back();
}

void StoreTransaction::appendInvoice(Json invoice)
{
  change_.addRecord(StateKey::invoices, invoiceText(invoice, "id"));
  store_.invoiceIndex_.added(invoice, state().invoices.size());
  state().invoices.push_back(std::move(invoice));
}

void StoreTransaction::replaceInvoice(std::size_t position, Json invoice)
{
  auto& invoices = state().invoices;
  if (invoices[position] == invoice)
    return;
  change_.addRecord(StateKey::invoices, invoiceText(invoice, "id"));
  store_.invoiceIndex_.replaced(invoices[position], invoice, position);
  invoices.mutableAt(position) = std::move(invoice);
}

void StoreTransaction::eraseInvoice(std::size_t position)
{
  auto& invoices = state().invoices;
  change_.addRecord(StateKey::invoices, invoiceText(invoices[position], "id"));
  invoices.erase(position);
  // The invoices behind it move up one place: a rare action, so the index is built again.
  store_.invoiceIndex_ = InvoiceIndex(invoices);
}

} // namespace tallyhour
