/*
 * Finds plugin records by id through one multimap per plugin and collection, from a hash of the id
 * to the record's position. Lookups confirm each hit against the record itself, because different
 * ids can share a hash. assigned rebuilds a collection, appended adds one record, and erased drops
 * records and renumbers the rest, so each call must follow the matching change of the list.
 */
#include "core/store/plugin_record_index.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

namespace tallyhour {
namespace {

// The id of a stored record; nullopt for a record without a string id, which no lookup finds.
std::optional<std::string_view> storedRecordId(const Json& record)
{
  // A record that is not an object has no id.
  const auto id = record.is_object() ? record.find("id") : record.end();
  if (id == record.end() || !id->is_string())
    return std::nullopt;
  return std::string_view(id->get_ref<const std::string&>());
}

std::uint64_t recordKey(std::string_view id)
{
  return std::hash<std::string_view>{}(id);
}

} // namespace

PluginRecordIndex::PluginRecordIndex(const PluginDataMap& data)
{
  for (const auto& [pluginId, collections] : data) {
    for (const auto& [collection, records] : collections)
      assigned(pluginId, collection, records);
  }
}

const PluginRecordIndex::Positions* PluginRecordIndex::collectionOf(std::string_view pluginId,
                                                                    std::string_view collection) const
{
  const auto plugin = plugins_.find(pluginId);
  if (plugin == plugins_.end())
    return nullptr;
  const auto found = plugin->second.find(collection);
  return found == plugin->second.end() ? nullptr : &found->second;
}

// Creates the plugin and collection maps when missing, so maintenance works for a collection not
// seen before.
PluginRecordIndex::Positions& PluginRecordIndex::ownCollection(std::string_view pluginId,
                                                               std::string_view collection)
{
  auto& collections = plugins_.try_emplace(std::string(pluginId)).first->second;
  return collections.try_emplace(std::string(collection)).first->second;
}

std::optional<std::size_t> PluginRecordIndex::position(std::string_view pluginId, std::string_view collection,
                                                       const PluginRecordList& records,
                                                       std::string_view id) const
{
  // positions are sorted, so the front is the lowest position.
  const auto found = positions(pluginId, collection, records, id);
  return found.empty() ? std::nullopt : std::optional(found.front());
}

std::vector<std::size_t> PluginRecordIndex::positions(std::string_view pluginId, std::string_view collection,
                                                      const PluginRecordList& records,
                                                      std::string_view id) const
{
  std::vector<std::size_t> result;
  const Positions* indexed = collectionOf(pluginId, collection);
  if (!indexed)
    return result;
  // Every record sharing the hash comes back, so the stored id is compared. A record without an id
  // is nullopt and never matches.
  const auto [first, last] = indexed->equal_range(recordKey(id));
  for (auto it = first; it != last; ++it) {
    if (storedRecordId(records[it->second]) == id)
      result.push_back(it->second);
  }
  // Equal keys keep insertion order, not list order, so the result is sorted.
  std::sort(result.begin(), result.end());
  return result;
}

void PluginRecordIndex::assigned(std::string_view pluginId, std::string_view collection,
                                 const PluginRecordList& records)
{
  Positions& indexed = ownCollection(pluginId, collection);
  indexed.clear();
  std::size_t position = 0;
  // A record without a string id is left out of the map but still counts toward the positions
  // behind it.
  for (const auto& record : records) {
    if (const auto id = storedRecordId(record))
      indexed.emplace(recordKey(*id), position);
    ++position;
  }
}

void PluginRecordIndex::appended(std::string_view pluginId, std::string_view collection, const Json& record,
                                 std::size_t position)
{
  Positions& indexed = ownCollection(pluginId, collection);
  if (const auto id = storedRecordId(record))
    indexed.emplace(recordKey(*id), position);
}

void PluginRecordIndex::erased(std::string_view pluginId, std::string_view collection, std::string_view id,
                               const std::vector<std::size_t>& removed)
{
  // Without removals nothing moves, and no empty collection is created.
  if (removed.empty())
    return;
  Positions& indexed = ownCollection(pluginId, collection);
  // An erase invalidates the other iterators: the end of the range is looked at anew each time.
  const std::uint64_t key = recordKey(id);
  // Relies on removed being ascending, which binary_search requires.
  for (auto it = indexed.lower_bound(key); it != indexed.end() && it->first == key;)
    it = std::binary_search(removed.begin(), removed.end(), it->second) ? indexed.erase(it) : std::next(it);
  // Every record behind a removed one moves up by the number removed before it.
  for (auto& entry : indexed) {
    const auto before = std::lower_bound(removed.begin(), removed.end(), entry.second);
    entry.second -= static_cast<std::size_t>(before - removed.begin());
  }
}

} // namespace tallyhour
