#include "plugins/day-reconstruct/day_suggestions.hpp"

#include <algorithm>
#include <map>

namespace tallyhour::day_reconstruct {
namespace {

constexpr int minutesPerDay = 1440;
constexpr int sameTimeReach = 90;

std::string comboKey(std::string_view projectId, const std::optional<std::string>& activityId)
{
  return std::string(projectId) + ":" + activityId.value_or("");
}

bool usable(const WorkspaceStore& store, std::string_view projectId,
            const std::optional<std::string>& activityId)
{
  const auto* project = store.findProject(projectId);
  if (project == nullptr || project->archived)
    return false;
  if (!activityId)
    return true;
  const auto* activity = store.findActivity(*activityId);
  return activity != nullptr && !activity->archived;
}

// Entries of the combination whose time of day lies within reach of `minute`, across midnight too.
std::size_t aroundMinute(const ComboCounts::Combo& combo, int minute)
{
  std::size_t total = 0;
  for (int offset = -sameTimeReach; offset <= sameTimeReach; ++offset)
    total += combo.minutes[static_cast<std::size_t>(((minute + offset) % minutesPerDay + minutesPerDay) %
                                                    minutesPerDay)];
  return total;
}

Time latestStart(const WorkspaceStore& store, const ComboCounts::Combo& combo)
{
  const auto* project = store.entryIndex().project(combo.projectId);
  const auto* group =
      project ? project->activity(combo.activityId.value_or(std::string(noActivityGroup))) : nullptr;
  return group && !group->byStart.empty() ? std::prev(group->byStart.end())->first : 0;
}

bool better(const Suggestion& a, const Suggestion& b)
{
  if (a.reason != b.reason)
    return a.reason < b.reason;
  if (a.score != b.score)
    return a.score > b.score;
  return a.start > b.start;
}

} // namespace

ComboCounts::Seen ComboCounts::seen(const TimeEntry& entry)
{
  const auto [date, clock] = localDateAndClockOf(entry.startTime);
  return {.startTime = entry.startTime,
          .projectId = entry.projectId,
          .activityId = entry.activityId,
          .weekday = weekdayOf(date),
          .minute = clock.hour * 60 + clock.minute};
}

void ComboCounts::count(const Seen& seen, int delta)
{
  const auto key = comboKey(seen.projectId, seen.activityId);
  auto found = combos_.find(key);
  if (found == combos_.end())
    found = combos_.emplace(key, Combo{.projectId = seen.projectId, .activityId = seen.activityId}).first;
  auto& combo = found->second;
  const auto apply = [delta](auto& value) { value = delta > 0 ? value + 1 : value - 1; };
  apply(combo.count);
  apply(combo.weekdays[static_cast<std::size_t>(seen.weekday)]);
  apply(combo.minutes[static_cast<std::size_t>(seen.minute)]);
  if (combo.count == 0)
    combos_.erase(found);
}

void ComboCounts::refresh(const EntryList& entries, std::int64_t revision)
{
  if (revision == revision_)
    return;
  revision_ = revision;
  const std::size_t size = entries.size();
  std::size_t position = 0;
  for (const auto& entry : entries) {
    if (position < seen_.size()) {
      if (!seen_[position].same(entry)) {
        count(seen_[position], -1);
        seen_[position] = seen(entry);
        count(seen_[position], 1);
      }
    } else {
      seen_.push_back(seen(entry));
      count(seen_.back(), 1);
    }
    ++position;
  }
  while (seen_.size() > size) {
    count(seen_.back(), -1);
    seen_.pop_back();
  }
}

std::string_view reasonName(Reason reason)
{
  switch (reason) {
  case Reason::sameNeighbors:
    return "same-neighbors";
  case Reason::previous:
    return "previous";
  case Reason::next:
    return "next";
  case Reason::sameWeekday:
    return "same-weekday";
  case Reason::sameTime:
    return "same-time";
  case Reason::recent:
    return "recent";
  }
  return "recent";
}

std::string_view reasonTextKey(Reason reason)
{
  switch (reason) {
  case Reason::sameNeighbors:
    return "dayReconstruct.reasonSameNeighbors";
  case Reason::previous:
    return "dayReconstruct.reasonPrevious";
  case Reason::next:
    return "dayReconstruct.reasonNext";
  case Reason::sameWeekday:
    return "dayReconstruct.reasonSameWeekday";
  case Reason::sameTime:
    return "dayReconstruct.reasonSameTime";
  case Reason::recent:
    return "dayReconstruct.reasonRecent";
  }
  return "dayReconstruct.reasonRecent";
}

std::vector<Suggestion> suggestionsFor(const WorkspaceStore& store, const ComboCounts& counts,
                                       const DayContext& day, Time start, Time end,
                                       std::optional<std::size_t> previous, std::optional<std::size_t> next)
{
  if (!previous)
    previous = entryBefore(day, start);
  if (!next)
    next = entryAfter(day, end);

  std::map<std::string, Suggestion> best;
  const auto offer = [&](Suggestion suggestion) {
    const auto key = suggestion.key();
    const auto found = best.find(key);
    if (found == best.end())
      best.emplace(key, std::move(suggestion));
    else if (better(suggestion, found->second))
      found->second = std::move(suggestion);
  };
  const auto fromEntry = [&](const DayEntry& entry, Reason reason) {
    offer({.projectId = entry.projectId,
           .activityId = entry.activityId,
           .reason = reason,
           .start = entry.startTime});
  };
  if (previous && next) {
    const auto& before = day.entries[*previous];
    const auto& after = day.entries[*next];
    if (before.projectId == after.projectId && before.activityId == after.activityId)
      fromEntry(before, Reason::sameNeighbors);
  }
  if (previous)
    fromEntry(day.entries[*previous], Reason::previous);
  if (next)
    fromEntry(day.entries[*next], Reason::next);

  const auto weekday = static_cast<std::size_t>(weekdayOf(day.date));
  const int minute = minuteOfDay(start);
  for (const auto& [key, combo] : counts.combos()) {
    if (!usable(store, combo.projectId, combo.activityId))
      continue;
    Suggestion suggestion{
        .projectId = combo.projectId, .activityId = combo.activityId, .start = latestStart(store, combo)};
    if (const auto sameDay = combo.weekdays[weekday]; sameDay > 0) {
      suggestion.reason = Reason::sameWeekday;
      suggestion.score = sameDay;
    } else if (const auto sameTime = aroundMinute(combo, minute); sameTime > 0) {
      suggestion.reason = Reason::sameTime;
      suggestion.score = sameTime;
    }
    offer(std::move(suggestion));
  }

  std::vector<Suggestion> sorted;
  sorted.reserve(best.size());
  for (auto& [key, suggestion] : best)
    sorted.push_back(std::move(suggestion));
  // The map walks by key, so a stable sort leaves the combination key as the last tie-breaker.
  std::ranges::stable_sort(sorted, better);
  if (sorted.size() > maxSuggestions)
    sorted.resize(maxSuggestions);
  std::erase_if(sorted, [&](const Suggestion& suggestion) {
    return !usable(store, suggestion.projectId, suggestion.activityId);
  });
  return sorted;
}

} // namespace tallyhour::day_reconstruct
