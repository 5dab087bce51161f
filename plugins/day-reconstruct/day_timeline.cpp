/*
 * Builds one day's picture from the store and the day's settings. dayContext gathers the entries
 * clipped to the day, with the running timer added as a locked entry that ends now. It also
 * gathers the breaks and ignored periods as instants, the working window and the profile's start.
 * buildTimeline turns that context into one list of items: entries, gaps between them outside the
 * protected ranges, leading and trailing edges towards the window, and the parts of breaks and
 * ignored periods that no entry covers. piecesOutside cuts the gaps, edges and ranges, and it
 * needs its ranges sorted by start. The items come out ordered by start, then by a fixed type
 * rank, then by end.
 */
#include "plugins/day-reconstruct/day_timeline.hpp"

#include <algorithm>

namespace tallyhour::day_reconstruct {
namespace {

// An entry is locked when it is invoiced or held by an external lock; dayContext locks the running
// timer separately.
bool entryLocked(const TimeEntry& entry)
{
  return entry.invoiced || entry.externalLock;
}

// Items starting together: the leading edge first, the trailing edge last.
int typeRank(ItemType type)
{
  // A zero-length leading edge at the first entry's start therefore sorts before that entry, and a
  // trailing edge sorts after anything else starting at the same instant.
  switch (type) {
  case ItemType::leadingEdge:
    return 0;
  case ItemType::entry:
    return 1;
  case ItemType::breakRange:
    return 2;
  case ItemType::ignored:
    return 3;
  case ItemType::gap:
    return 4;
  case ItemType::trailingEdge:
    return 5;
  }
  // Not reached for the listed values; any other value sorts last.
  return 6;
}

// piecesOutside stops at the first range that starts past its end, so the spans are sorted by
// start here to meet that precondition.
std::vector<TimeSpan> spansOf(const std::vector<ProtectedRange>& ranges)
{
  std::vector<TimeSpan> spans;
  spans.reserve(ranges.size());
  for (const auto& range : ranges)
    spans.push_back({range.start, range.end});
  std::ranges::sort(spans, {}, &TimeSpan::start);
  return spans;
}

void addEdges(const DayContext& day, const std::vector<TimeSpan>& shielded, std::vector<TimelineItem>& items)
{
  // A day without entries has nothing to measure edges from. Without a working window, a single
  // zero-length leading edge marks the profile's start.
  if (day.entries.empty()) {
    if (!day.window) {
      items.push_back({.type = ItemType::leadingEdge,
                       .start = day.profileStart,
                       .end = day.profileStart,
                       .boundary = day.profileStart,
                       .emptyDay = true});
      return;
    }
    // With a window, its parts outside breaks and ignored periods become edges: the first part is
    // leading and the rest are trailing. For example, a window of 08:00–17:00 with a 12:00–13:00
    // break gives a leading 08:00–12:00 and a trailing 13:00–17:00. When protected ranges cover
    // the whole window, a zero-length leading edge at its start is pushed instead.
    const auto pieces = piecesOutside(day.window->start, day.window->end, shielded);
    if (pieces.empty())
      items.push_back({.type = ItemType::leadingEdge,
                       .start = day.window->start,
                       .end = day.window->start,
                       .boundary = day.window->start,
                       .emptyDay = true});
    for (std::size_t at = 0; at < pieces.size(); ++at)
      items.push_back({.type = at == 0 ? ItemType::leadingEdge : ItemType::trailingEdge,
                       .start = pieces[at].start,
                       .end = pieces[at].end,
                       .boundary = day.window->start,
                       .emptyDay = true});
    return;
  }
  // Entries are sorted by start, so the front holds the first start. The latest end needs a full
  // scan, because an entry that starts earlier can end last.
  const Time first = day.entries.front().start;
  Time latest = first;
  for (const auto& entry : day.entries)
    latest = std::max(latest, entry.end);
  // The leading edge reaches back to the window's start only when the window begins before the
  // first entry. Otherwise the range is empty, and the zero-length edge at the first start is the
  // one leading item. The trailing edge works the same way, from the latest end to the window's
  // end.
  const Time leadFrom = day.window && day.window->start < first ? day.window->start : first;
  const auto leading = piecesOutside(leadFrom, first, shielded);
  if (leading.empty())
    items.push_back({.type = ItemType::leadingEdge, .start = first, .end = first, .boundary = first});
  for (const auto& piece : leading)
    items.push_back(
        {.type = ItemType::leadingEdge, .start = piece.start, .end = piece.end, .boundary = first});
  const Time trailTo = day.window && day.window->end > latest ? day.window->end : latest;
  const auto trailing = piecesOutside(latest, trailTo, shielded);
  if (trailing.empty())
    items.push_back({.type = ItemType::trailingEdge, .start = latest, .end = latest, .boundary = latest});
  for (const auto& piece : trailing)
    items.push_back(
        {.type = ItemType::trailingEdge, .start = piece.start, .end = piece.end, .boundary = latest});
}

} // namespace

std::string_view itemTypeName(ItemType type)
{
  switch (type) {
  case ItemType::entry:
    return "entry";
  case ItemType::gap:
    return "gap";
  case ItemType::breakRange:
    return "break";
  case ItemType::ignored:
    return "ignored";
  case ItemType::leadingEdge:
    return "leading-edge";
  case ItemType::trailingEdge:
    return "trailing-edge";
  }
  return "gap";
}

Time instantOn(LocalDate date, std::string_view clock)
{
  // An unparsable clock falls back to 0 minutes, which is midnight of the date. For example,
  // "13:45" gives 825 minutes, which is hour 13 and minute 45.
  const int minutes = clockMinutes(clock).value_or(0);
  return localInstant(date, minutes / 60, minutes % 60);
}

DayContext dayContext(const WorkspaceStore& store, const DaySettings& settings, LocalDate date, Time now)
{
  DayContext day{.date = date,
                 .dayStart = localMidnight(date),
                 .dayEnd = localMidnight(addDays(date, 1)),
                 .schedule = scheduleOf(settings, date)};
  const auto& state = store.state();
  // The stored start and duration stay beside the clipped start and end. An entry that touches the
  // day only at its border, or that has zero length, clips to nothing and is dropped.
  const auto clip = [&](DayEntry entry) {
    entry.start = std::max(entry.startTime, day.dayStart);
    entry.end = std::min(entry.startTime + entry.durationMs, day.dayEnd);
    if (entry.end > entry.start)
      day.entries.push_back(std::move(entry));
  };
  for (const auto position : store.entryIndex().overlapping(day.dayStart, day.dayEnd)) {
    const auto& entry = state.entries[position];
    clip({.id = entry.id,
          .projectId = entry.projectId,
          .activityId = entry.activityId,
          .note = entry.note,
          .billable = entry.billable,
          .locked = entryLocked(entry),
          .startTime = entry.startTime,
          .durationMs = entry.durationMs});
  }
  // The timer joins only when it started before now, and its duration runs up to now. It has no id
  // and is marked both running and locked.
  if (const auto& timer = state.activeTimer; timer && timer->startedAt < now)
    clip({.projectId = timer->projectId,
          .activityId = timer->activityId,
          .note = timer->note,
          .billable = timer->billable,
          .running = true,
          .locked = true,
          .startTime = timer->startedAt,
          .durationMs = now - timer->startedAt});
  // Ties on start are ordered by end, the order that DayContext::entries promises; entryAfter's
  // first match depends on the order by start.
  std::ranges::sort(day.entries, [](const DayEntry& a, const DayEntry& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });

  // Stored ranges are clock times. Each one becomes instants on the date, clipped to the day, and
  // ranges that are empty or end before they start are left out.
  const auto protect = [&](RangeKind kind, const DayRange& range) {
    const Time start = std::max(instantOn(date, range.start), day.dayStart);
    const Time end = std::min(instantOn(date, range.end), day.dayEnd);
    if (end > start)
      day.protectedRanges.push_back({.kind = kind, .start = start, .end = end, .range = range});
  };
  for (const auto& range : day.schedule.breaks)
    protect(RangeKind::breakRange, range);
  for (const auto& range : day.schedule.ignoredRanges)
    protect(RangeKind::ignored, range);
  // The sort is stable, so at an equal start the breaks, which were added first, stay ahead of the
  // ignored periods.
  std::ranges::stable_sort(day.protectedRanges, {}, &ProtectedRange::start);

  // The window exists only when the schedule is active and its end comes after its start.
  // Otherwise the edges grow from the entries alone.
  if (day.schedule.active && day.schedule.end > day.schedule.start)
    day.window = TimeSpan{instantOn(date, day.schedule.start), instantOn(date, day.schedule.end)};
  // The profile is indexed by the date's weekday. addEdges reads profileStart only for an empty
  // day without a window.
  day.profileStart = instantOn(date, settings.profile[static_cast<std::size_t>(weekdayOf(date))].start);
  return day;
}

std::vector<TimeSpan> piecesOutside(Time start, Time end, const std::vector<TimeSpan>& ranges)
{
  std::vector<TimeSpan> pieces;
  // A cursor walks from start. Ranges wholly behind it are skipped, the space before each range
  // ahead is emitted, and the cursor jumps past the range; max keeps overlapping ranges from
  // moving it back. For example, [09:00, 17:00) against [08:00, 10:00) and [12:00, 13:00) gives
  // [10:00, 12:00) and [13:00, 17:00).
  Time cursor = start;
  for (const auto& range : ranges) {
    if (range.end <= cursor)
      continue;
    // Ranges are sorted by start, so no later range can reach into [start, end).
    if (range.start >= end)
      break;
    if (range.start > cursor)
      pieces.push_back({cursor, range.start});
    cursor = std::max(cursor, range.end);
    if (cursor >= end)
      break;
  }
  // What is left after the last overlapping range is the final piece. With no ranges, the whole
  // span comes back.
  if (cursor < end)
    pieces.push_back({cursor, end});
  return pieces;
}

std::optional<std::size_t> entryBefore(const DayContext& day, Time at)
{
  std::optional<std::size_t> found;
  // A linear scan keeps the greatest end at or before at; the >= lets a later entry with the same
  // end win. An entry that overlaps at is neither before nor after it.
  for (std::size_t index = 0; index < day.entries.size(); ++index)
    if (day.entries[index].end <= at && (!found || day.entries[index].end >= day.entries[*found].end))
      found = index;
  return found;
}

std::optional<std::size_t> entryAfter(const DayContext& day, Time at)
{
  // Entries are sorted by start, so the first match has the earliest start at or after at.
  for (std::size_t index = 0; index < day.entries.size(); ++index)
    if (day.entries[index].start >= at)
      return index;
  return std::nullopt;
}

std::vector<TimelineItem> buildTimeline(const DayContext& day)
{
  std::vector<TimelineItem> items;
  const auto shielded = spansOf(day.protectedRanges);
  for (std::size_t index = 0; index < day.entries.size(); ++index)
    items.push_back({.type = ItemType::entry,
                     .start = day.entries[index].start,
                     .end = day.entries[index].end,
                     .entry = index});

  if (!day.entries.empty()) {
    Time latest = day.entries.front().end;
    // latest is the furthest end so far, so an entry inside or overlapping an earlier one opens no
    // gap. A gap opens only when a start lies past every earlier end.
    for (std::size_t index = 1; index < day.entries.size(); ++index) {
      const auto& entry = day.entries[index];
      if (entry.start > latest)
        for (const auto& piece : piecesOutside(latest, entry.start, shielded))
          if (piece.end - piece.start >= minimumGapMs)
            items.push_back({.type = ItemType::gap,
                             .start = piece.start,
                             .end = piece.end,
                             .previous = entryBefore(day, piece.start),
                             .next = entryAfter(day, piece.end)});
      latest = std::max(latest, entry.end);
    }
  }
  addEdges(day, shielded, items);

  // Breaks and ignored periods show only where no entry lies. covered is in start order because
  // the entries are, and the cursor of piecesOutside absorbs overlapping entries. For example, a
  // 12:00–13:00 break with an entry from 12:30 to 12:45 shows as 12:00–12:30 and 12:45–13:00.
  std::vector<TimeSpan> covered;
  for (const auto& entry : day.entries)
    covered.push_back({entry.start, entry.end});
  for (std::size_t index = 0; index < day.protectedRanges.size(); ++index) {
    const auto& range = day.protectedRanges[index];
    const auto type = range.kind == RangeKind::breakRange ? ItemType::breakRange : ItemType::ignored;
    for (const auto& piece : piecesOutside(range.start, range.end, covered))
      items.push_back({.type = type, .start = piece.start, .end = piece.end, .range = index});
  }

  // The sort is stable, so items equal in start, type rank and end keep the order in which they
  // were pushed.
  std::ranges::stable_sort(items, [](const TimelineItem& a, const TimelineItem& b) {
    if (a.start != b.start)
      return a.start < b.start;
    if (typeRank(a.type) != typeRank(b.type))
      return typeRank(a.type) < typeRank(b.type);
    return a.end < b.end;
  });
  return items;
}

std::size_t gapCount(const std::vector<TimelineItem>& items)
{
  return static_cast<std::size_t>(std::ranges::count(items, ItemType::gap, &TimelineItem::type));
}

std::string timelineFingerprint(const DayContext& day, const std::vector<TimelineItem>& items)
{
  // The running timer grows by the second, and the edge after it with it; its start alone tells
  // whether the day changed, so the times it reaches now print as "now".
  std::optional<Time> now;
  for (const auto& entry : day.entries)
    if (entry.running)
      now = entry.end;
  const auto timeOf = [&](Time instant) {
    return now && instant == *now ? std::string("now") : std::to_string(instant);
  };
  std::string print;
  for (const auto& item : items) {
    if (!print.empty())
      print += '|';
    // A running entry prints no duration, because its duration grows. The timer has no id, so its
    // id field prints empty.
    const DayEntry* entry = item.entry ? &day.entries[*item.entry] : nullptr;
    const bool running = entry != nullptr && entry->running;
    print += itemTypeName(item.type);
    print += ':' + timeOf(item.start) + ':' + timeOf(item.end) + ':';
    print += entry ? entry->id : std::string();
    print += ':' + (entry && !running ? std::to_string(entry->durationMs) : std::string()) + ':';
    // The label comes from the stored range, so renaming a break changes the fingerprint even when
    // its times stay the same.
    print += item.range ? day.protectedRanges[*item.range].range.label : std::string();
  }
  return print;
}

} // namespace tallyhour::day_reconstruct
