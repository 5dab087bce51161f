/*
 * Ranks the project and activity combinations offered for filling a gap. ComboCounts keeps, for
 * each combination, how many entries started on each weekday and at each minute of the day, and
 * refresh updates these counts incrementally from the store's chunked entry list. HabitRanking
 * reads the counts once for a weekday. suggestionsFor adds the gap's neighbouring entries to the
 * habits for the gap's start minute, keeps the best suggestion per combination, then sorts and
 * trims the list. Archived or missing projects and activities are filtered out both when habits
 * are ranked and at the end.
 */
#include "plugins/day-reconstruct/day_suggestions.hpp"

#include <algorithm>
#include <map>
#include <tuple>

namespace tallyhour::day_reconstruct {
namespace {

constexpr int minutesPerDay = 1440;
constexpr int sameTimeReach = 90;

// "p1" with activity "a2" gives "p1:a2"; with no activity it gives "p1:".
std::string comboKey(std::string_view projectId, const std::optional<std::string>& activityId)
{
  return std::string(projectId) + ":" + activityId.value_or("");
}

// A combination is usable when its project exists and is not archived, and its activity, if it has
// one, also exists and is not archived.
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

Time latestStart(const WorkspaceStore& store, const ComboCounts::Combo& combo)
{
  return combo.latest(store.entryIndex());
}

// Orders first by the smaller Reason value, then by the higher score, then by the later start.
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
  // The weekday and minute of day come from the entry's local start time. A start at 09:30 gives
  // minute 570.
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
  auto found = positions_.find(key);
  // A combination seen for the first time gets a slot at the end of combos_ and weekdayCounts_.
  // positions_ maps its key to that index, and the slot stays even after its count returns to
  // zero.
  if (found == positions_.end()) {
    found = positions_.emplace(key, combos_.size()).first;
    combos_.push_back(Combo{.projectId = seen.projectId, .activityId = seen.activityId});
    weekdayCounts_.emplace_back();
  }
  auto& combo = combos_[found->second];
  // Any positive delta adds one and any other delta subtracts one, whatever its size.
  const auto apply = [delta](auto& value) { value = delta > 0 ? value + 1 : value - 1; };
  apply(combo.count);
  apply(combo.weekdays[static_cast<std::size_t>(seen.weekday)]);
  apply(weekdayCounts_[found->second][static_cast<std::size_t>(seen.weekday)]);
  apply(combo.minutes[static_cast<std::size_t>(seen.minute)]);
  // The cached prefix sums are dropped so that around rebuilds them from the changed minutes.
  combo.sums.clear();
  // Adding can only raise the latest start, so a running maximum is enough. Removing the entry at
  // or after that start marks it stale, and latest() then recomputes it from the entry index.
  // While stale, additions are not tracked, because the recomputation covers them.
  if (delta > 0 && !combo.latestStale)
    combo.latestStart = std::max(combo.latestStart, seen.startTime);
  else if (delta < 0 && seen.startTime >= combo.latestStart)
    combo.latestStale = true;
}

void ComboCounts::refresh(const EntryList& entries, std::int64_t revision)
{
  // An unchanged revision means the counts already match the store.
  if (revision == revision_)
    return;
  revision_ = revision;
  // The list held from the last refresh shares its chunks with the store's until one changes: a
  // chunk still shared at the same place holds the same entries and is passed over whole.
  std::vector<std::size_t> starts;
  std::size_t position = 0;
  for (std::size_t k = 0; k < entries.chunkCount(); ++k) {
    const auto chunk = entries.chunk(k);
    starts.push_back(position);
    if (k < held_.chunkCount() && held_.chunk(k) == chunk && heldStarts_[k] == position) {
      position += chunk->size();
      continue;
    }
    for (const auto& entry : *chunk) {
      // A position that existed before is uncounted and recounted only when its entry differs. A
      // new position is counted once.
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
  }
  // Entries beyond the new end are uncounted. When the list shrinks from 10 to 8 entries,
  // positions 9 and 8 are removed in that order.
  while (seen_.size() > position) {
    count(seen_.back(), -1);
    seen_.pop_back();
  }
  // The chunks and their starting positions are kept so the next refresh can pass over chunks that
  // did not change.
  held_ = entries;
  heldStarts_ = std::move(starts);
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
  // Reached only by a value outside the listed reasons, which reads as recent.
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

std::size_t ComboCounts::Combo::around(int minute, int reach) const
{
  // Prefix sums are built lazily over the minute counts, so sums[k] counts the starts in minutes 0
  // to k - 1.
  if (sums.empty()) {
    sums.resize(minutes.size() + 1);
    for (std::size_t at = 0; at < minutes.size(); ++at)
      sums[at + 1] = sums[at] + minutes[at];
  }
  // [from, to] on the clock face, split where it passes midnight.
  const auto upTo = [&](int last) { return last < 0 ? 0U : sums[static_cast<std::size_t>(last) + 1]; };
  const auto span = [&](int from, int to) { return static_cast<std::size_t>(upTo(to) - upTo(from - 1)); };
  const int from = minute - reach;
  const int to = minute + reach;
  // Minute 30 with reach 90 gives -60 to 120, which is counted as minutes 0 to 120 plus 1380 to
  // 1439.
  if (from < 0)
    return span(0, to) + span(from + minutesPerDay, minutesPerDay - 1);
  // Minute 1400 with reach 90 gives 1310 to 1490, which is counted as 1310 to 1439 plus 0 to 50.
  if (to >= minutesPerDay)
    return span(from, minutesPerDay - 1) + span(0, to - minutesPerDay);
  return span(from, to);
}

Time ComboCounts::Combo::latest(const EntryIndex& index) const
{
  // The recomputed value is the last start recorded for the project and activity group in the
  // index, or 0 when the group has no entries. An entry with no activity is looked up under
  // noActivityGroup.
  if (latestStale) {
    const auto* project = index.project(projectId);
    const auto* group =
        project ? project->activity(activityId.value_or(std::string(noActivityGroup))) : nullptr;
    latestStart = group && !group->byStart.empty() ? std::prev(group->byStart.end())->first : 0;
    latestStale = false;
  }
  return latestStart;
}

HabitRanking::HabitRanking(const WorkspaceStore& store, const ComboCounts& counts, int weekday)
{
  // Two neighbours may take places of their own; more habits than this never reach the first six.
  constexpr std::size_t needed = maxSuggestions + 2;
  // Only combinations with at least one entry on this weekday enter the heap.
  const auto day = static_cast<std::size_t>(weekday);
  // The combinations of the weekday taken from a heap best first (count, then latest start, then
  // key), so only those that reach the first places are looked up further.
  struct Counted {
    std::size_t score;
    Time latest;
    const ComboCounts::Combo* combo;
  };
  std::vector<Counted> counted;
  const auto& byWeekday = counts.weekdayCounts();
  for (std::size_t at = 0; at < byWeekday.size(); ++at)
    if (const auto score = byWeekday[at][day]; score > 0) {
      const auto& combo = counts.combos()[at];
      counted.push_back({score, combo.latest(store.entryIndex()), &combo});
    }
  const auto worse = [](const Counted& a, const Counted& b) {
    if (a.score != b.score)
      return a.score < b.score;
    if (a.latest != b.latest)
      return a.latest < b.latest;
    return std::tie(a.combo->projectId, a.combo->activityId) >
           std::tie(b.combo->projectId, b.combo->activityId);
  };
  std::ranges::make_heap(counted, worse);
  // Unusable combinations are popped without taking a place, so up to needed usable ones are
  // collected. Their score is the weekday count, and their start is the latest start.
  while (!counted.empty() && weekdayTop_.size() < needed) {
    std::ranges::pop_heap(counted, worse);
    const auto next = counted.back();
    counted.pop_back();
    if (usable(store, next.combo->projectId, next.combo->activityId))
      weekdayTop_.push_back({.projectId = next.combo->projectId,
                             .activityId = next.combo->activityId,
                             .reason = Reason::sameWeekday,
                             .score = next.score,
                             .start = next.latest});
  }
  // When enough weekday habits exist, others_ stays empty and forMinute returns only them.
  if (weekdayTop_.size() >= needed)
    return;
  // Too few habits on this weekday: the others compete by the time of day and by how recent.
  for (const auto& combo : counts.combos())
    if (combo.count > 0 && combo.weekdays[day] == 0 && usable(store, combo.projectId, combo.activityId))
      others_.push_back({&combo, latestStart(store, combo)});
}

std::vector<Suggestion> HabitRanking::forMinute(int minute) const
{
  std::vector<Suggestion> habits = weekdayTop_;
  // Each fallback combination is scored by its starts within 90 minutes of the minute on the clock
  // face. With none there, it becomes a recent suggestion with score 0.
  for (const auto& other : others_) {
    const auto sameTime = other.combo->around(minute, sameTimeReach);
    habits.push_back({.projectId = other.combo->projectId,
                      .activityId = other.combo->activityId,
                      .reason = sameTime > 0 ? Reason::sameTime : Reason::recent,
                      .score = sameTime,
                      .start = other.latest});
  }
  return habits;
}

std::vector<Suggestion> suggestionsFor(const WorkspaceStore& store, const HabitRanking& habits,
                                       const DayContext& day, Time start, Time end,
                                       std::optional<std::size_t> previous, std::optional<std::size_t> next)
{
  // When the caller gives no neighbours, they are looked up around the gap: the entry before its
  // start and the entry after its end.
  if (!previous)
    previous = entryBefore(day, start);
  if (!next)
    next = entryAfter(day, end);

  std::map<std::string, Suggestion> best;
  // Only one suggestion per combination key survives, namely the one better ranks first, so a
  // combination that is both the previous entry and a weekday habit keeps whichever reason ranks
  // first.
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
    // Both neighbours having the same project and activity gives that combination the
    // sameNeighbors reason as well.
    if (before.projectId == after.projectId && before.activityId == after.activityId)
      fromEntry(before, Reason::sameNeighbors);
  }
  if (previous)
    fromEntry(day.entries[*previous], Reason::previous);
  if (next)
    fromEntry(day.entries[*next], Reason::next);
  for (auto& habit : habits.forMinute(minuteOfDay(start)))
    offer(std::move(habit));

  std::vector<Suggestion> sorted;
  sorted.reserve(best.size());
  for (auto& [key, suggestion] : best)
    sorted.push_back(std::move(suggestion));
  // The map walks by key, so a stable sort leaves the combination key as the last tie-breaker.
  std::ranges::stable_sort(sorted, better);
  // Trimming comes before the usable filter, so neighbour combinations that are archived leave the
  // list only here, and the result can be shorter than maxSuggestions.
  if (sorted.size() > maxSuggestions)
    sorted.resize(maxSuggestions);
  std::erase_if(sorted, [&](const Suggestion& suggestion) {
    return !usable(store, suggestion.projectId, suggestion.activityId);
  });
  return sorted;
}

} // namespace tallyhour::day_reconstruct
