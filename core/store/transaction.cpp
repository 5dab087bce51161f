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

} // namespace tallyhour
