/*
 * Records what one operation changed as one part per state key. add marks the whole key and drops
 * its ids. addRecord collects distinct ids until maxIds, then falls back to the whole key. Merging
 * keeps both rules.
 */
#include "core/store/state_change.hpp"

#include <algorithm>

namespace tallyhour {

StateChange::StateChange(std::initializer_list<StateKey> keys)
{
  for (const StateKey key : keys)
    add(key);
}

void StateChange::add(StateKey key)
{
  Part& part = parts_[index(key)];
  part.changed = true;
  part.whole = true;
  part.ids.clear();
}

void StateChange::addRecord(StateKey key, std::string id)
{
  Part& part = parts_[index(key)];
  part.changed = true;
  // A whole key needs no ids, and a repeated id is kept once.
  if (part.whole || std::find(part.ids.begin(), part.ids.end(), id) != part.ids.end())
    return;
  // With maxIds ids already held, a further distinct id turns the key whole, so a part holds at
  // most maxIds ids.
  if (part.ids.size() == maxIds) {
    add(key);
    return;
  }
  part.ids.push_back(std::move(id));
}

// A whole key on either side makes the merged key whole. Ids go through addRecord, so they stay
// distinct and within the cap.
void StateChange::add(const StateChange& other)
{
  for (int i = 0; i < stateKeyCount; ++i) {
    const auto key = static_cast<StateKey>(i);
    const Part& theirs = other.parts_[index(key)];
    if (!theirs.changed)
      continue;
    if (theirs.whole) {
      add(key);
      continue;
    }
    for (const auto& id : theirs.ids)
      addRecord(key, id);
  }
}

bool StateChange::empty() const
{
  return std::none_of(parts_.begin(), parts_.end(), [](const Part& part) { return part.changed; });
}

std::vector<StateKey> StateChange::keys() const
{
  std::vector<StateKey> result;
  for (int i = 0; i < stateKeyCount; ++i) {
    if (parts_[static_cast<std::size_t>(i)].changed)
      result.push_back(static_cast<StateKey>(i));
  }
  return result;
}

std::optional<std::span<const std::string>> StateChange::ids(StateKey key) const
{
  const Part& part = parts_[index(key)];
  if (!part.changed || part.whole)
    return std::nullopt;
  // The span views this change's own ids and is valid only until the change is next modified.
  return std::span<const std::string>(part.ids);
}

} // namespace tallyhour
