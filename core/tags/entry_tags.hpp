#pragma once

#include "core/model/model.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tallyhour {

// What the views need of the entries' tags, answered from typed data the tagging keeps, so that a
// view over many entries asks nothing per entry but a lookup.
class EntryTagLookup {
public:
  EntryTagLookup() = default;
  EntryTagLookup(const EntryTagLookup&) = delete;
  EntryTagLookup& operator=(const EntryTagLookup&) = delete;
  virtual ~EntryTagLookup() = default;

  // Whether the global tag filter narrows what the views show and count.
  virtual bool filterActive() const = 0;
  // While the filter is active: whether the entry carries at least one of its tags.
  virtual bool carriesFilterTag(std::string_view entryId) const = 0;
  // While the filter is active: `visit` gets the id of each entry that carries at least one of its tags
  // (ids of entries that no longer exist included).
  virtual void forEachFilteredEntry(const std::function<void(std::string_view entryId)>& visit) const = 0;
  // The hue of the entry's first tag; none for an untagged entry.
  virtual std::optional<int> firstHue(std::string_view entryId) const = 0;
};

// The global tag filter as every view applies it: while it names tags, an entry is shown and counted
// only when it carries one of them (untagged entries never are); without a tagging, or while the
// filter is empty, everything is. Also gives the hue the calendar colours an entry's block with.
class EntryTagFilter {
public:
  EntryTagFilter() = default;
  explicit EntryTagFilter(std::shared_ptr<const EntryTagLookup> lookup) : lookup_(std::move(lookup)) {}

  bool active() const { return lookup_ && lookup_->filterActive(); }
  bool matches(std::string_view entryId) const { return !active() || lookup_->carriesFilterTag(entryId); }
  bool matches(const TimeEntry& entry) const { return matches(entry.id); }
  // While active: the ids of the entries it lets through, as EntryTagLookup::forEachFilteredEntry.
  void forEachMatch(const std::function<void(std::string_view entryId)>& visit) const
  {
    if (active())
      lookup_->forEachFilteredEntry(visit);
  }
  std::optional<int> firstHue(std::string_view entryId) const
  {
    return lookup_ ? lookup_->firstHue(entryId) : std::nullopt;
  }

  bool operator==(const EntryTagFilter&) const = default;

private:
  std::shared_ptr<const EntryTagLookup> lookup_;
};

} // namespace tallyhour
