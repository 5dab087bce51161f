#pragma once

#include "core/model/model.hpp"

#include <absl/container/btree_set.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tallyhour {

// Transparent hashing, so maps keyed by std::string answer lookups by std::string_view without
// building a string first.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <class Value> using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// The entries of the workspace ordered by start time: (start time, position in the list). Positions
// make the keys unique even for equal times or (in hand-edited data) equal ids. A B-tree keeps a
// key in about 20 bytes where a tree of nodes takes 64; an entry has up to five of them.
using EntriesByStart = absl::btree_set<std::pair<Time, std::size_t>>;

// A group of entries (a project's, or those of one activity within it) with its sums, in start
// order, all of them and the open (not invoiced) ones apart, so a list filtered to open entries
// costs the rows it shows.
struct EntryGroup {
  Time totalMs = 0;
  Time invoicedMs = 0;
  Time openBillableMs = 0;           // open and not marked non-billable
  std::size_t openBillableCount = 0; // those of them with a positive duration
  std::size_t invoicedCount = 0;
  EntriesByStart byStart;
  EntriesByStart openByStart;

  void add(const TimeEntry& entry, std::size_t position);
  void remove(const TimeEntry& entry, std::size_t position);
  void move(const TimeEntry& entry, std::size_t from, std::size_t to);

  bool operator==(const EntryGroup&) const = default;
};

// Key of the group of a project's entries without an activity.
inline constexpr std::string_view noActivityGroup{};

struct ProjectEntries : EntryGroup {
  // By activity id (`noActivityGroup` for the entries without one).
  TextMap<EntryGroup> activities;

  const EntryGroup* activity(std::string_view activityId) const;

  bool operator==(const ProjectEntries&) const = default;
};

// What the views and operations ask of the entries, answered without walking the list: the
// position of an entry by id, the entries of a project and of a period in start order, the entries
// overlapping an interval, a project's total and invoiced entries, and how many entries use an
// activity. The store keeps it in step with
// every change of its entry list (an entry list is unordered, so the store removes an entry by moving
// the last one into its place, which changes one other position only).
class EntryIndex {
public:
  EntryIndex() = default;
  explicit EntryIndex(const EntryList& entries);

  // The first entry of `entries` (the list this index was kept for) with this id.
  std::optional<std::size_t> position(const EntryList& entries, std::string_view id) const;
  // nullptr for a project without entries.
  const ProjectEntries* project(std::string_view projectId) const;
  // Every project id that has entries, those of projects that no longer exist included.
  const TextMap<ProjectEntries>& projects() const { return projects_; }
  const EntriesByStart& byStart() const { return byStart_; }
  std::size_t activityUses(std::string_view activityId) const;
  // The positions of the entries overlapping [start, end) (entry start < end and start < entry end),
  // in start order. Only entries that start within the longest duration before `start` are looked at.
  std::vector<std::size_t> overlapping(Time start, Time end) const;

  // Maintenance, called right after the list changed.
  void added(const TimeEntry& entry, std::size_t position);
  void removed(const TimeEntry& entry, std::size_t position);
  void moved(const TimeEntry& entry, std::size_t from, std::size_t to);
  void replaced(const TimeEntry& before, const TimeEntry& after, std::size_t position);

  bool operator==(const EntryIndex&) const = default;

private:
  static std::uint64_t idKey(std::string_view id);

  // (hash of the id, position): the ids themselves stay in the list, where a lookup confirms them.
  absl::btree_set<std::pair<std::uint64_t, std::size_t>> positions_;
  EntriesByStart byStart_;
  TextMap<ProjectEntries> projects_;
  TextMap<std::size_t> activityUses_;
  // End time by position, and how many entries last each number of minutes (rounded up): the
  // longest bounds how far before an interval an overlapping entry can start.
  std::vector<Time> ends_;
  std::map<Time, std::size_t> durations_;
};

} // namespace tallyhour
