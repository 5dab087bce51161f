#pragma once

#include "core/model/model.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tallyhour {

// What one operation changed: the top-level keys, and for lists of records the ids of the records
// that changed where they are known. Views use the ids to refresh only the rows they show.
class StateChange {
public:
  // Past this many ids under one key the whole list counts as changed: listing them would cost
  // more than the views save by knowing them.
  static constexpr std::size_t maxIds = 200;

  StateChange() = default;
  StateChange(std::initializer_list<StateKey> keys);

  // The whole value under `key` changed.
  void add(StateKey key);
  // One record of the list under `key` changed (was added, updated or removed).
  void addRecord(StateKey key, std::string id);
  void add(const StateChange& other);
  bool has(StateKey key) const { return parts_[index(key)].changed; }
  bool empty() const;
  std::vector<StateKey> keys() const;
  // The ids of the changed records under `key`, or nullopt when the whole value counts as changed.
  std::optional<std::span<const std::string>> ids(StateKey key) const;

  // A change that arrived from storage (another window wrote it), not from an operation here:
  // the views refresh, but persistence has nothing new to write.
  bool external() const { return external_; }
  void markExternal() { external_ = true; }

  bool operator==(const StateChange&) const = default;

private:
  struct Part {
    bool changed = false;
    bool whole = false;
    std::vector<std::string> ids;
    bool operator==(const Part&) const = default;
  };
  static std::size_t index(StateKey key) { return static_cast<std::size_t>(key); }

  std::array<Part, stateKeyCount> parts_{};
  bool external_ = false;
};

} // namespace tallyhour
