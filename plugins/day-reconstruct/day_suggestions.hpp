#pragma once

#include "plugins/day-reconstruct/day_timeline.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the user most likely worked on in a gap: the neighbouring entries and the habits of the
// workspace, counted per combination of project and activity by weekday and minute of the day.
namespace tallyhour::day_reconstruct {

// The counts of every combination, kept in step with the entry list: a refresh after a change
// looks at the entries that changed only, so a query costs the combinations, not the entries.
class ComboCounts {
public:
  struct Combo {
    std::string projectId;
    std::optional<std::string> activityId;
    std::size_t count = 0;
    std::array<std::size_t, 7> weekdays{};
    std::vector<std::uint32_t> minutes = std::vector<std::uint32_t>(1440); // by local minute of the day
    // Entries whose minute of the day lies within `reach` of `minute`, across midnight too.
    std::size_t around(int minute, int reach) const;
    // The latest start of the combination's entries, asked of the start index only after the
    // latest one was removed or moved.
    Time latest(const EntryIndex& index) const;

    // Running sums of `minutes`, made again on the first question after a change.
    mutable std::vector<std::uint32_t> sums;
    mutable Time latestStart = 0;
    mutable bool latestStale = false;
  };

  void refresh(const EntryList& entries, std::int64_t revision);
  // Every combination seen since the panel's cache began; those without entries now count 0.
  const std::vector<Combo>& combos() const { return combos_; }
  // The counts by weekday of each combination, in the order of combos(), packed for a quick walk.
  const std::vector<std::array<std::uint32_t, 7>>& weekdayCounts() const { return weekdayCounts_; }

private:
  struct Seen {
    Time startTime = 0;
    std::string projectId;
    std::optional<std::string> activityId;
    int weekday = 0;
    int minute = 0;

    bool same(const TimeEntry& entry) const
    {
      return startTime == entry.startTime && projectId == entry.projectId && activityId == entry.activityId;
    }
  };
  static Seen seen(const TimeEntry& entry);
  void count(const Seen& seen, int delta);

  std::int64_t revision_ = -1;
  EntryList held_;                      // the list as last counted, sharing the store's chunks
  std::vector<std::size_t> heldStarts_; // where each of its chunks starts
  std::vector<Seen> seen_;              // by position in the entry list
  std::vector<Combo> combos_;
  std::vector<std::array<std::uint32_t, 7>> weekdayCounts_;
  TextMap<std::size_t> positions_; // by combination key
};

enum class Reason { sameNeighbors = 1, previous = 2, next = 3, sameWeekday = 4, sameTime = 5, recent = 6 };
std::string_view reasonName(Reason reason);
// The text key of a reason ("Used before and after", …).
std::string_view reasonTextKey(Reason reason);

struct Suggestion {
  std::string projectId;
  std::optional<std::string> activityId;
  Reason reason = Reason::recent;
  std::size_t score = 0;
  Time start = 0; // when the entry behind the reason started

  std::string key() const { return projectId + ":" + activityId.value_or(""); }
};

inline constexpr std::size_t maxSuggestions = 6;

// The habits of a weekday, ranked once for all gaps of a day: the usable combinations with entries
// on that weekday, best first, as many as can reach the first six beside the two neighbours; the
// other usable combinations only when those are too few.
class HabitRanking {
public:
  HabitRanking(const WorkspaceStore& store, const ComboCounts& counts, int weekday);

  // The habit reasons for a gap starting at `minute` of the day.
  std::vector<Suggestion> forMinute(int minute) const;

private:
  struct Other {
    const ComboCounts::Combo* combo;
    Time latest;
  };
  std::vector<Suggestion> weekdayTop_;
  std::vector<Other> others_;
};

// The suggestions for [start, end) of the day, best first; `previous` and `next` name the gap's own
// neighbours (else the nearest entries of the day are taken).
std::vector<Suggestion> suggestionsFor(const WorkspaceStore& store, const HabitRanking& habits,
                                       const DayContext& day, Time start, Time end,
                                       std::optional<std::size_t> previous, std::optional<std::size_t> next);

} // namespace tallyhour::day_reconstruct
