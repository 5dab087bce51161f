#pragma once

#include "core/model/model.hpp"
#include "core/store/entry_index.hpp"

#include <absl/container/btree_map.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tallyhour {

// The positions of the records of every plugin collection by id, so a record is found without
// walking its collection. The store keeps it in step with every change of the plugin data. Records
// keep their order, so removing one moves those behind it up one place.
class PluginRecordIndex {
public:
  PluginRecordIndex() = default;
  explicit PluginRecordIndex(const PluginDataMap& data);

  // The first record of `records` (the collection this index was kept for) with this id.
  std::optional<std::size_t> position(std::string_view pluginId, std::string_view collection,
                                      const PluginRecordList& records, std::string_view id) const;
  // Every record with this id in list order: more than one only in hand-edited data.
  std::vector<std::size_t> positions(std::string_view pluginId, std::string_view collection,
                                     const PluginRecordList& records, std::string_view id) const;

  // Maintenance, called right after the collection changed.
  void assigned(std::string_view pluginId, std::string_view collection, const PluginRecordList& records);
  void appended(std::string_view pluginId, std::string_view collection, const Json& record,
                std::size_t position);
  // The records with this id at these positions (ascending) were taken out.
  void erased(std::string_view pluginId, std::string_view collection, std::string_view id,
              const std::vector<std::size_t>& removed);

  bool operator==(const PluginRecordIndex&) const = default;

private:
  // Hash of the id → position: the ids themselves stay in the collection, where a lookup confirms
  // them. The positions are values, so those behind a removed record are moved up in place.
  using Positions = absl::btree_multimap<std::uint64_t, std::size_t>;

  const Positions* collectionOf(std::string_view pluginId, std::string_view collection) const;
  Positions& ownCollection(std::string_view pluginId, std::string_view collection);

  TextMap<TextMap<Positions>> plugins_;
};

} // namespace tallyhour
