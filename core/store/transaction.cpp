/*
 * Writes one transaction's entry, invoice and plugin record changes into the store's state and
 * keeps the store's entry, invoice and plugin record indexes in step. The change is published when
 * the transaction is destroyed. Each entry and invoice write records the touched record's id in
 * change_ before the list changes. Indexes are told positions as they stand before the list moves.
 * Plugin record writes go through pluginRecords, which records the whole plugins value.
 */
#include "core/store/transaction.hpp"

namespace tallyhour {

StoreTransaction::~StoreTransaction()
{
  // Bulk entry changes skip the incremental index updates, so the index is rebuilt here from the
  // entries as they now stand, before the change is published.
  if (reindex_)
    store_.entryIndex_ = EntryIndex(store_.state_.entries);
  store_.publish(change_);
  // Hooks go out only after the change is published, in the order they were added.
  for (const auto& [name, payload] : hooks_)
    store_.emitHook(name, payload);
}

void StoreTransaction::appendEntry(TimeEntry entry)
{
  change_.addRecord(StateKey::entries, entry.id);
  // The new entry's position is the current size, the place push_back gives it.
  if (!reindex_)
    store_.entryIndex_.added(entry, state().entries.size());
  state().entries.push_back(std::move(entry));
}

void StoreTransaction::replaceEntry(std::size_t position, TimeEntry entry)
{
  auto& entries = state().entries;
  // An equal entry leaves both the change and the index untouched.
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
    // Swap-remove with five entries: removing position 1 tells the index that entry 1 left place 1
    // and entry 4 moved from 4 to 1, then copies entry 4 into place 1 and drops the last place;
    // removing the last entry only pops it.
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

PluginRecordList& StoreTransaction::pluginRecords(std::string_view pluginId, std::string_view collection)
{
  // plugins() records the whole plugins value; operator[] creates a missing plugin or collection
  // as an empty list.
  return plugins().data.mutate()[std::string(pluginId)][std::string(collection)];
}

void StoreTransaction::setPluginRecords(std::string_view pluginId, std::string_view collection,
                                        PluginRecordList records)
{
  PluginRecordList& stored = pluginRecords(pluginId, collection);
  stored = std::move(records);
  store_.pluginRecordIndex_.assigned(pluginId, collection, stored);
}

void StoreTransaction::appendPluginRecord(std::string_view pluginId, std::string_view collection, Json record)
{
  PluginRecordList& records = pluginRecords(pluginId, collection);
  store_.pluginRecordIndex_.appended(pluginId, collection, record, records.size());
  records.push_back(std::move(record));
}

void StoreTransaction::replacePluginRecord(std::string_view pluginId, std::string_view collection,
                                           std::size_t position, Json record)
{
  pluginRecords(pluginId, collection).mutableAt(position) = std::move(record);
}

void StoreTransaction::erasePluginRecords(std::string_view pluginId, std::string_view collection,
                                          std::string_view id, const std::vector<std::size_t>& positions)
{
  PluginRecordList& records = pluginRecords(pluginId, collection);
  // Erasing from the highest position down keeps the lower positions valid: for {1, 3}, place 3
  // goes first, then place 1.
  for (auto position = positions.rbegin(); position != positions.rend(); ++position)
    records.erase(*position);
  store_.pluginRecordIndex_.erased(pluginId, collection, id, positions);
}

} // namespace tallyhour
