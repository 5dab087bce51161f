/*
 * Carries WorkspaceStore's plugin operations: each plugin's settings object, its enabled switch
 * and its named record collections. Reads look into state_ and return copies. Each write first
 * checks the plugin id and, for records, the collection name, then makes its change through a
 * StoreTransaction. Record positions come from pluginRecordIndex_, while lookups of plugins and
 * collections scan their insertion-ordered maps.
 */
#include "core/store/store.hpp"
#include "core/store/transaction.hpp"

#include "core/model/normalise.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tallyhour {
namespace {

// Refusals of the plugin API are for plugin developers and stay untranslated.
[[nodiscard]] Result<void> checkPlugin(std::string_view pluginId)
{
  if (!isValidPluginId(pluginId))
    return fail("pluginIdRequired", "Plugin id is required");
  return {};
}

[[nodiscard]] Result<void> checkCollection(std::string_view pluginId, std::string_view collection)
{
  // The plugin id is checked first, so a bad id reports pluginIdRequired even when the collection
  // is bad too.
  if (auto valid = checkPlugin(pluginId); !valid)
    return valid;
  if (!isValidCollectionName(collection)) {
    return fail("invalidCollection", "Invalid plugin data collection: " + std::string(collection));
  }
  return {};
}

const Json* member(const Json& object, std::string_view key)
{
  // Null when absent; otherwise it points into `object` and is valid only while that object is
  // unchanged.
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Member lookup in the insertion-ordered maps; they hold a handful of plugins and collections.
template <class Map> auto findMember(Map& map, std::string_view key)
{
  return std::find_if(map.begin(), map.end(), [&](const auto& member) { return member.first == key; });
}

// Null when either the plugin or its collection is absent.
const PluginRecordList* pluginRecords(const PluginStore& plugins, std::string_view pluginId,
                                      std::string_view collection)
{
  const auto plugin = findMember(*plugins.data, pluginId);
  if (plugin == plugins.data->end())
    return nullptr;
  const auto records = findMember(plugin->second, collection);
  return records == plugin->second.end() ? nullptr : &records->second;
}

Json recordsToJson(const PluginRecordList& records)
{
  Json array = Json::array();
  for (const auto& record : records)
    array.push_back(record);
  return array;
}

} // namespace

Result<Json> WorkspaceStore::getPluginSettings(std::string_view pluginId) const
{
  TRY(checkPlugin(pluginId));
  const Json* settings = member(*state_.plugins.settings, pluginId);
  // A plugin with no settings reads as an empty object.
  return settings ? *settings : Json::object();
}

Result<void> WorkspaceStore::setPluginEnabled(std::string_view pluginId, bool on)
{
  if (auto valid = checkPlugin(pluginId); !valid)
    return valid;
  const Json* current = member(*state_.plugins.enabled, pluginId);
  // Writes only when the switch is absent or differs, so repeating the same value opens no
  // transaction.
  if (!current || *current != on)
    StoreTransaction(*this).plugins().enabled.mutate()[std::string(pluginId)] = on;
  return {};
}

Result<void> WorkspaceStore::setPluginSettings(std::string_view pluginId, Json settings)
{
  TRY(checkPlugin(pluginId));
  if (!settings.is_object())
    return fail("invalidPluginSettings", "Plugin settings must be an object");
  // A plugin may keep thousands of records in its settings, and a snapshot usually shares them:
  // the new object takes the other plugins' settings and this one's new value, so the old value is
  // never copied only to be overwritten. Its place is kept (an object keeps its members' order).
  Json next = Json::object();
  // For settings {a, b, c} and plugin b, `next` becomes {a, b: null, c} before b takes the new
  // value, keeping its place; a plugin not yet present is added last.
  for (const auto& [key, value] : state_.plugins.settings->items())
    next[key] = key == pluginId ? Json() : value;
  next[std::string(pluginId)] = std::move(settings);
  StoreTransaction(*this).plugins().settings.replace(std::move(next));
  return {};
}

Result<void> WorkspaceStore::updatePluginSettings(std::string_view pluginId,
                                                  const std::function<void(Json& settings)>& change)
{
  TRY(checkPlugin(pluginId));
  StoreTransaction transaction(*this);
  // operator[] creates the entry when absent, and any non-object is replaced by {}, so `change`
  // always receives an object; it runs while the transaction is still alive.
  Json& settings = transaction.plugins().settings.mutate()[std::string(pluginId)];
  if (!settings.is_object())
    settings = Json::object();
  change(settings);
  return {};
}

Result<Json> WorkspaceStore::getPluginData(std::string_view pluginId, std::string_view collection) const
{
  TRY(checkCollection(pluginId, collection));
  const PluginRecordList* records = pluginRecords(state_.plugins, pluginId, collection);
  return records ? recordsToJson(*records) : Json::array();
}

Result<Json> WorkspaceStore::setPluginData(std::string_view pluginId, std::string_view collection,
                                           const Json& records)
{
  TRY(checkCollection(pluginId, collection));
  if (!records.is_array())
    return fail("invalidPluginData", "Plugin data must be an array");
  PluginRecordList stored = normalisePluginRecords(records);
  // Built from the normalised list before that list is moved, so the caller gets what was stored
  // rather than what it sent.
  Json result = recordsToJson(stored);
  StoreTransaction(*this).setPluginRecords(pluginId, collection, std::move(stored));
  return result;
}

Result<Json> WorkspaceStore::putPluginRecord(std::string_view pluginId, std::string_view collection,
                                             const Json& record)
{
  TRY(checkCollection(pluginId, collection));
  // Refused unless the record is an object with a non-empty string id: {"id": ""} and {"id": 5}
  // both fail.
  const Json* id = record.is_object() ? member(record, "id") : nullptr;
  if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    return fail("invalidPluginRecord", "Plugin record requires a string id");
  }
  const PluginRecordList* records = pluginRecords(state_.plugins, pluginId, collection);
  // Without the collection there is no position to find; a found id is replaced where it stands,
  // and any other record is appended.
  const auto existing =
      records ? pluginRecordIndex_.position(pluginId, collection, *records, id->get_ref<const std::string&>())
              : std::nullopt;
  StoreTransaction transaction(*this);
  if (existing) {
    transaction.replacePluginRecord(pluginId, collection, *existing, record);
  } else {
    transaction.appendPluginRecord(pluginId, collection, record);
  }
  // Returned as given, not normalised.
  return record;
}

Result<bool> WorkspaceStore::removePluginRecord(std::string_view pluginId, std::string_view collection,
                                                std::string_view recordId)
{
  TRY(checkCollection(pluginId, collection));
  const PluginRecordList* found = pluginRecords(state_.plugins, pluginId, collection);
  // Every position the index reports for the id, so duplicates are removed together.
  const auto positions = found ? pluginRecordIndex_.positions(pluginId, collection, *found, recordId)
                               : std::vector<std::size_t>();
  // When nothing is found the result is false and no transaction opens, so the state stays as it
  // was.
  if (positions.empty())
    return false;
  // Only now the change: it gives this state its own copy of the collections.
  StoreTransaction(*this).erasePluginRecords(pluginId, collection, recordId, positions);
  return true;
}

} // namespace tallyhour
