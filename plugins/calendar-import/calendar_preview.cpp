/*
 * Turns a parsed calendar file into the preview the panel shows. previewOf computes each event's
 * note once and marks an event as a duplicate when an earlier row has the same start, duration and
 * note, or when a workspace entry matches. It ticks only the remaining events that are neither
 * cancelled nor all-day, then spans the period over all events. readPreview chains file reading,
 * parsing and previewOf for a worker.
 */
#include "plugins/calendar-import/calendar_preview.hpp"

#include "core/base/text.hpp"
#include "core/calendar/day_layout.hpp"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

namespace tallyhour::calendar_import {
namespace {

// What makes two events the same: start, duration and note.
struct EventKey {
  Time start;
  Time durationMs;
  // Views a string owned elsewhere; in previewOf it points into notes, which is complete before
  // the first key is made and unchanged while the set lives.
  std::string_view note;

  bool operator==(const EventKey&) const = default;
};

struct EventKeyHash {
  std::size_t operator()(const EventKey& key) const
  {
    // Combines the two times first, then folds the note's hash in with shifted copies of the
    // times' hash, so the note takes part in the result.
    const std::size_t times = std::hash<Time>{}(key.start) * 31U + std::hash<Time>{}(key.durationMs);
    return times ^
           (std::hash<std::string_view>{}(key.note) + 0x9e3779b97f4a7c15ULL + (times << 6U) + (times >> 2U));
  }
};

} // namespace

std::size_t ImportPreview::selectedCount() const
{
  return static_cast<std::size_t>(std::ranges::count_if(items, &PreviewItem::selected));
}

std::size_t ImportPreview::duplicateCount() const
{
  return static_cast<std::size_t>(std::ranges::count_if(items, &PreviewItem::duplicate));
}

bool hasEntryLike(const EntryIndex& index, const EntryList& entries, Time start, Time durationMs,
                  std::string_view note)
{
  const auto& byStart = index.byStart();
  // byStart is ordered by start and then index, so the pair {start, 0} is the first one with this
  // start. The loop walks only entries with exactly that start. The entry's note is trimmed before
  // comparing; the given note is used as it is.
  for (auto at = byStart.lower_bound({start, 0}); at != byStart.end() && at->first == start; ++at) {
    const TimeEntry& entry = entries[at->second];
    if (entry.durationMs == durationMs && trim(entry.note) == note)
      return true;
  }
  return false;
}

ImportPreview previewOf(std::string fileName, CalendarCsv csv, const EntryIndex& index,
                        const EntryList& entries)
{
  ImportPreview preview;
  preview.fileName = std::move(fileName);
  preview.csv = std::move(csv);
  const auto& events = preview.csv.events;
  preview.items.reserve(events.size());
  std::vector<std::string> notes;
  notes.reserve(events.size());
  for (const CalendarEvent& event : events)
    notes.push_back(event.note());
  // The events already seen, so that a row the file repeats counts once.
  std::unordered_set<EventKey, EventKeyHash> seen;
  seen.reserve(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const CalendarEvent& event = events[i];
    // insert fails for a key already present, so the first copy of a row is checked only against
    // the workspace and each later copy is marked duplicate.
    const bool repeated = !seen.insert({event.start, event.durationMs, notes[i]}).second;
    const bool duplicate = repeated || hasEntryLike(index, entries, event.start, event.durationMs, notes[i]);
    preview.items.push_back(
        {.duplicate = duplicate, .selected = !duplicate && !event.cancelled && !event.allDay});
  }
  if (!events.empty()) {
    preview.periodStart = events.front().start;
    // Seeded from the first event so no sentinel is needed: events at 9:00 for 1 h and at 8:00 for
    // 30 min give 8:00 to 10:00.
    preview.periodEnd = events.front().start + events.front().durationMs;
    for (const CalendarEvent& event : events) {
      preview.periodStart = std::min(preview.periodStart, event.start);
      preview.periodEnd = std::max(preview.periodEnd, event.start + event.durationMs);
    }
    // The named week is compared with the ISO week of the first event, and the named year with
    // that event's date year; only the weeks go into the warning.
    if (const auto named = weekOfFileName(preview.fileName)) {
      const CalendarEvent& first = events.front();
      const IsoWeek week = isoWeekOf(first.date);
      if (week.week != named->week || first.date.year != named->year)
        preview.weekMismatch = WeekMismatch{.expected = named->week, .actual = week.week};
    }
  }
  return preview;
}

ImportPreview readPreview(const std::filesystem::path& path, std::string fileName, const EntryList& entries)
{
  FileBytes file = readCsvFile(path);
  CalendarCsv csv;
  if (file.problem)
    csv.problem = file.problem;
  else
    csv = readCalendarCsv(file.bytes);
  // With no events the index is built over an empty list, so the workspace's entries are not
  // indexed for nothing.
  const EntryIndex index(csv.events.empty() ? EntryList() : entries);
  return previewOf(std::move(fileName), std::move(csv), index, entries);
}

} // namespace tallyhour::calendar_import
