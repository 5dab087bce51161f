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
  };

  void refresh(const EntryList& entries, std::int64_t revision);
  const TextMap<Combo>& combos() const { return combos_; }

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
  std::vector<Seen> seen_; // by position in the entry list
  TextMap<Combo> combos_;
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

// The suggestions for [start, end) of the day, best first; `previous` and `next` name the gap's own
// neighbours (else the nearest entries of the day are taken).
std::vector<Suggestion> suggestionsFor(const WorkspaceStore& store, const ComboCounts& counts,
                                       const DayContext& day, Time start, Time end,
                                       std::optional<std::size_t> previous, std::optional<std::size_t> next);

} // namespace tallyhour::day_reconstruct
