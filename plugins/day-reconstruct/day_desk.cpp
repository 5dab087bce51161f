/*
 * Edits one local day of time entries for the day panel. Each DayDesk is built per command: it
 * reads the plugin settings and derives the day's context (entries, schedule, protected break and
 * ignored ranges) and a timeline of entries and gaps. Operations check a new range against other
 * entries, the running timer and protected ranges (checkRange). They then change entries through
 * the plugin api, or write settings back through storeSettings, which rebuilds the context and
 * timeline. State that outlives a desk sits in DayPanelMemory in the plugin cache: undo steps
 * under rising tokens, ids of entries this panel created, draft sets per date, and habit counts.
 * Every change marks all draft sets stale, so a batch create against an outdated timeline is
 * refused.
 */
#include "plugins/day-reconstruct/day_desk.hpp"

#include "core/base/text.hpp"

#include <algorithm>
#include <set>

namespace tallyhour::day_reconstruct {
namespace {

// Ranges are half-open, so ranges that only touch do not overlap: 9:00–10:00 and 10:00–11:00 fail
// the test because 10:00 < 10:00 is false.
bool overlaps(Time aStart, Time aEnd, Time bStart, Time bEnd)
{
  return aStart < bEnd && bStart < aEnd;
}

// The "HH:MM" of an instant on the day; the next midnight as the day's last minute.
std::string storedClock(const DayContext& day, Time instant)
{
  if (instant >= day.dayEnd)
    return "23:59";
  const auto clock = localClockOf(instant);
  // The clock is passed as minutes since midnight, e.g. 14:05 becomes 14 * 60 + 5 = 845.
  return clockText(clock.hour * 60 + clock.minute);
}

std::string entryIdOf(const Json& added)
{
  // A reply that is not an object, or has no "id", yields an empty id, which the callers still
  // record.
  return added.is_object() ? added.value("id", std::string()) : std::string();
}

} // namespace

// Only the set-wide flag is raised; createSelected reads it and then flags the undecided drafts
// one by one.
void DayPanelMemory::markStale()
{
  for (auto& [date, set] : drafts)
    set.stale = true;
}

// Negative durations count as zero, and seconds are truncated: 5 400 000 ms is 90 minutes, giving
// "1:30 h", and 3 900 000 ms is 65 minutes, giving "1:05 h" through the ":0" padding.
std::string durationText(Time durationMs)
{
  const Time minutes = std::max<Time>(durationMs, 0) / 60'000;
  const Time rest = minutes % 60;
  return std::to_string(minutes / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest) + " h";
}

// memory_ is a reference into the plugin cache, so what the desk changes there outlives it. The
// steps run in order: counts are refreshed against the current entries and revision, then settings
// are read, the day context is derived from them, and the timeline is built from that context.
DayDesk::DayDesk(PluginCommandContext& context, LocalDate date)
    : context_(context), memory_(context.cache.get<DayPanelMemory>())
{
  memory_.counts.refresh(context.state().entries, context.revision);
  const Json* stored = context.api.peekPluginSettings();
  settings_ = readDaySettings(stored ? *stored : Json());
  day_ = dayContext(context.store, settings_, date, context.clock.now());
  timeline_ = buildTimeline(day_);
}

// Pairs a stable error code for callers with a localized message built from the key and its
// parameters.
Error DayDesk::refusal(std::string_view code, std::string_view key, TextParams params) const
{
  return Error{.code = std::string(code), .message = context_.i18n.t(key, params)};
}

std::string DayDesk::timeText(Time instant) const
{
  return storedClock(day_, instant);
}

std::string DayDesk::rangeText(Time start, Time end) const
{
  return timeText(start) + "–" + timeText(end);
}

std::vector<Suggestion> DayDesk::suggestionsFor(Time start, Time end, std::optional<std::size_t> previous,
                                                std::optional<std::size_t> next) const
{
  // The habit ranking is built on first call, so desks that never ask for suggestions skip
  // building it.
  return day_reconstruct::suggestionsFor(context_.store, habits(), day_, start, end, previous, next);
}

// Built once per desk from the shared counts for this day's weekday, then kept in the mutable
// habits_ member for later calls.
const HabitRanking& DayDesk::habits() const
{
  if (!habits_)
    habits_.emplace(context_.store, memory_.counts, weekdayOf(day_.date));
  return *habits_;
}

// Both bounds must equal a gap's exactly; a range covering only part of a gap finds nothing, and
// callers refuse it.
const TimelineItem* DayDesk::gapAt(Time start, Time end) const
{
  const auto found = std::ranges::find_if(timeline_, [&](const TimelineItem& item) {
    return item.type == ItemType::gap && item.start == start && item.end == end;
  });
  return found == timeline_.end() ? nullptr : &*found;
}

// Three checks run in order, and the first overlap decides the error: entries (skipping the ids in
// excluded, so moved entries are not checked against their own old places), then the running
// timer, then the day's protected ranges. An empty range list passes.
Result<void> DayDesk::checkRange(Time start, Time end, const std::vector<std::string>& excluded) const
{
  const auto& state = context_.store.state();
  for (const auto position : context_.store.entryIndex().overlapping(start, end))
    if (std::ranges::find(excluded, state.entries[position].id) == excluded.end())
      return std::unexpected(refusal("rangeOverlapsEntry", "dayReconstruct.overlapEntry"));
  // A running timer counts as an entry from its start until now.
  if (const auto& timer = state.activeTimer;
      timer && overlaps(start, end, timer->startedAt, context_.clock.now()))
    return std::unexpected(refusal("rangeOverlapsEntry", "dayReconstruct.overlapEntry"));
  for (const auto& range : day_.protectedRanges) {
    if (!overlaps(start, end, range.start, range.end))
      continue;
    // Protected breaks are refused with their stored clock text; every other protected kind is
    // reported as an ignored range.
    if (range.kind == RangeKind::breakRange)
      return std::unexpected(refusal("rangeCoversBreak", "dayReconstruct.overlapBreak",
                                     {{"start", range.range.start}, {"end", range.range.end}}));
    return std::unexpected(refusal("rangeCoversIgnored", "dayReconstruct.overlapIgnored",
                                   {{"start", range.range.start}, {"end", range.range.end}}));
  }
  return {};
}

std::int64_t DayDesk::remember(UndoStep step)
{
  // Tokens come from a counter that only rises, so an undone or dropped token is never handed out
  // again.
  const auto token = memory_.nextUndo++;
  memory_.undo.emplace(token, std::move(step));
  return token;
}

void DayDesk::rememberCreated(const std::string& entryId)
{
  memory_.created.push_back(entryId);
}

Result<std::string> DayDesk::addEntry(const DraftPayload& payload)
{
  // An absent activity is sent as an empty string; the new id is read from the api's reply.
  const auto added = TRY(context_.api.addEntry({.projectId = payload.projectId,
                                                .activityId = payload.activityId.value_or(""),
                                                .startTime = payload.startTime,
                                                .durationMs = payload.durationMs,
                                                .note = payload.note}));
  return entryIdOf(added);
}

Result<Outcome> DayDesk::fillGap(Time start, Time end, std::string_view projectId,
                                 std::string_view activityId)
{
  if (projectId.empty())
    return std::unexpected(refusal("projectRequired", "dayReconstruct.chooseProject"));
  // Ranges outside the day also get the "endBeforeStart" code, because one message covers every
  // bad range.
  if (end <= start || start < day_.dayStart || end > day_.dayEnd)
    return std::unexpected(refusal("endBeforeStart", "dayReconstruct.endAfterStart"));
  TRY(checkRange(start, end));
  const auto id =
      TRY(addEntry({.projectId = std::string(projectId),
                    .activityId = activityId.empty() ? std::nullopt : std::optional(std::string(activityId)),
                    .startTime = start,
                    .durationMs = end - start}));
  // Only drafts whose gap starts at the same instant are dropped from this date's set; other dates
  // keep theirs until marked stale.
  if (auto* set = drafts())
    std::erase_if(set->drafts, [&](const Draft& draft) { return draft.gap.start == start; });
  memory_.markStale();
  rememberCreated(id);
  // Undoing this step deletes the created entry; the same id is also kept for undoLastCreated.
  const auto token = remember({.created = {id}, .message = context_.i18n.t("dayReconstruct.entryRemoved")});
  return Outcome{.message = context_.i18n.t("dayReconstruct.gapFilled",
                                            {{"start", timeText(start)}, {"end", timeText(end)}}),
                 .undo = token,
                 .entryId = id};
}

// Works on the copy passed in, not on settings_. The first edit for a date seeds the override from
// the day's schedule, so day-only edits start from the scheduled breaks rather than from nothing.
DayOverride& DayDesk::overrideOfDay(DaySettings& settings) const
{
  const auto key = dateText(day_.date);
  auto found = settings.dayOverrides.find(key);
  if (found == settings.dayOverrides.end())
    found = settings.dayOverrides.emplace(key, overrideFromSchedule(day_.schedule)).first;
  return found->second;
}

// Settings are written first; only after that succeeds does the desk adopt them and rebuild its
// context and timeline, so a failed write leaves the desk as it was.
Result<void> DayDesk::storeSettings(DaySettings settings)
{
  TRY(context_.api.setPluginSettings(toJson(settings)));
  settings_ = std::move(settings);
  day_ = dayContext(context_.store, settings_, day_.date, context_.clock.now());
  timeline_ = buildTimeline(day_);
  memory_.markStale();
  return {};
}

Result<Outcome> DayDesk::markBreak(Time start, Time end)
{
  if (end <= start || start < day_.dayStart || end > day_.dayEnd)
    return std::unexpected(refusal("endBeforeStart", "dayReconstruct.endAfterStart"));
  // Edits go to a copy, so a refused or failed store leaves settings_ unchanged.
  auto settings = settings_;
  // The break is stored as clock text with the lunch-break label and returns no undo token.
  overrideOfDay(settings).breaks.push_back({.start = timeText(start),
                                            .end = timeText(end),
                                            .label = context_.i18n.t("dayReconstruct.lunchBreak"),
                                            .source = RangeSource::manual});
  TRY(storeSettings(std::move(settings)));
  return Outcome{.message = context_.i18n.t("dayReconstruct.markedBreak")};
}

Result<Outcome> DayDesk::leaveEmpty(Time start, Time end)
{
  if (end <= start || start < day_.dayStart || end > day_.dayEnd)
    return std::unexpected(refusal("endBeforeStart", "dayReconstruct.endAfterStart"));
  auto settings = settings_;
  auto& day = overrideOfDay(settings);
  day.ignoredRanges.push_back(
      {.start = timeText(start), .end = timeText(end), .source = RangeSource::manual});
  // The new range is merged with the day's other ignored ranges, so neighbouring or overlapping
  // periods are stored together.
  day.ignoredRanges = mergedRanges(std::move(day.ignoredRanges));
  TRY(storeSettings(std::move(settings)));
  return Outcome{.message = context_.i18n.t("dayReconstruct.leftEmpty")};
}

Result<Outcome> DayDesk::restoreEmpty(Time start, Time end)
{
  auto settings = settings_;
  const auto found = settings.dayOverrides.find(dateText(day_.date));
  // A date with no override has no stored empty periods to restore.
  if (found == settings.dayOverrides.end())
    return std::unexpected(refusal("rangeNotFound", "dayReconstruct.couldNotSave"));
  // The item shown may be a piece of the stored period (entries cut it); the whole period goes.
  const auto removed = std::erase_if(found->second.ignoredRanges, [&](const DayRange& range) {
    // Stored periods are clock text and are compared as instants on this date; every stored period
    // touching the shown item is removed.
    return overlaps(start, end, instantOn(day_.date, range.start), instantOn(day_.date, range.end));
  });
  if (removed == 0)
    return std::unexpected(refusal("rangeNotFound", "dayReconstruct.couldNotSave"));
  TRY(storeSettings(std::move(settings)));
  return Outcome{.message = context_.i18n.t("dayReconstruct.restoredEmpty")};
}

Result<Outcome> DayDesk::extendPrevious(Time start, Time end)
{
  const auto* gap = gapAt(start, end);
  if (gap == nullptr || !gap->previous)
    return std::unexpected(refusal("noPreviousEntry", "dayReconstruct.couldNotSave"));
  // The gap's previous index points into day_.entries, the entry ending where the gap starts.
  const auto& entry = day_.entries[*gap->previous];
  if (entry.locked)
    return std::unexpected(refusal("entryLocked", "dayReconstruct.locked"));
  const Time formerEnd = entry.startTime + entry.durationMs;
  // Only the added part, from the entry's former end to the gap end, is checked, with the entry
  // itself excluded.
  TRY(checkRange(formerEnd, end, {entry.id}));
  TRY(context_.api.reshapeEntries(
      {{.id = entry.id, .startTime = entry.startTime, .durationMs = end - entry.startTime}}, {}));
  memory_.markStale();
  // The undo step keeps the former start and duration and puts them back.
  const auto token = remember({.moved = {{entry.id, entry.startTime, entry.durationMs}},
                               .message = context_.i18n.t("dayReconstruct.changeUndone")});
  return Outcome{
      .message = context_.i18n.t("dayReconstruct.entryUpdated"), .undo = token, .entryId = entry.id};
}

Result<Outcome> DayDesk::moveFollowing(Time start, Time end)
{
  const auto* gap = gapAt(start, end);
  if (gap == nullptr || !gap->next)
    return std::unexpected(refusal("noNextEntry", "dayReconstruct.couldNotSave"));
  // The entry's end stays; its start moves back to the gap start. A gap 10:00–10:30 before an
  // entry 10:30–11:00 gives 10:00–11:00, so the duration grows by the gap.
  const auto& entry = day_.entries[*gap->next];
  if (entry.locked)
    return std::unexpected(refusal("entryLocked", "dayReconstruct.locked"));
  TRY(checkRange(start, entry.startTime, {entry.id}));
  const Time entryEnd = entry.startTime + entry.durationMs;
  TRY(context_.api.reshapeEntries({{.id = entry.id, .startTime = start, .durationMs = entryEnd - start}},
                                  {}));
  memory_.markStale();
  const auto token = remember({.moved = {{entry.id, entry.startTime, entry.durationMs}},
                               .message = context_.i18n.t("dayReconstruct.changeUndone")});
  return Outcome{
      .message = context_.i18n.t("dayReconstruct.entryUpdated"), .undo = token, .entryId = entry.id};
}

Result<std::pair<Time, Time>> DayDesk::fieldTimes(const EntryFields& fields) const
{
  // A wall-clock time the clock skips on this day does not exist: it is refused, never shifted.
  const auto instant = [&](std::string_view text) -> std::optional<Time> {
    const auto minutes = clockMinutes(text);
    if (!minutes)
      return std::nullopt;
    const Time at = instantOn(day_.date, text);
    const auto clock = localClockOf(at);
    if (clock.hour * 60 + clock.minute != *minutes || localDateOf(at) != day_.date)
      return std::nullopt;
    return at;
  };
  const auto start = instant(fields.start);
  const auto end = instant(fields.end);
  if (!start || !end)
    return std::unexpected(refusal("invalidTime", "dayReconstruct.invalidTime"));
  // The duration is the time between the two instants, so a clock change within counts as it ran.
  if (*end <= *start)
    return std::unexpected(refusal("endBeforeStart", "dayReconstruct.endAfterStart"));
  return std::pair{*start, *end};
}

Result<Outcome> DayDesk::createEntry(const EntryFields& fields)
{
  if (fields.projectId.empty())
    return std::unexpected(refusal("projectRequired", "dayReconstruct.chooseProject"));
  // The two times must be valid clock text for this day, with the end after the start.
  const auto [start, end] = TRY(fieldTimes(fields));
  TRY(checkRange(start, end));
  const auto id =
      TRY(addEntry({.projectId = fields.projectId,
                    .activityId = fields.activityId.empty() ? std::nullopt : std::optional(fields.activityId),
                    .startTime = start,
                    .durationMs = end - start,
                    .note = fields.note}));
  // Every draft whose gap overlaps the new entry is dropped, since that gap is now at least partly
  // filled.
  if (auto* set = drafts())
    std::erase_if(set->drafts,
                  [&](const Draft& draft) { return overlaps(start, end, draft.gap.start, draft.gap.end); });
  memory_.markStale();
  rememberCreated(id);
  const auto token = remember({.created = {id}, .message = context_.i18n.t("dayReconstruct.entryRemoved")});
  return Outcome{.message = context_.i18n.t("dayReconstruct.entryAdded"), .undo = token, .entryId = id};
}

Result<Outcome> DayDesk::updateEntry(std::string_view entryId, const EntryFields& fields, bool moveFollowing)
{
  // The entry must belong to this day's entries; an id from another day is refused like a missing
  // one.
  const auto found = std::ranges::find(day_.entries, entryId, &DayEntry::id);
  if (entryId.empty() || found == day_.entries.end())
    return std::unexpected(refusal("entryNotFound", "dayReconstruct.couldNotSave"));
  const DayEntry& entry = *found;
  if (entry.locked)
    return std::unexpected(refusal("entryLocked", "dayReconstruct.locked"));
  if (fields.projectId.empty())
    return std::unexpected(refusal("projectRequired", "dayReconstruct.chooseProject"));
  const auto [start, end] = TRY(fieldTimes(fields));
  const Time formerEnd = entry.startTime + entry.durationMs;
  std::vector<EntryReshape> reshaped{
      {.id = entry.id, .startTime = start, .durationMs = end - start, .note = fields.note}};
  std::vector<std::string> group{entry.id};
  UndoStep step{.moved = {{entry.id, entry.startTime, entry.durationMs}},
                .message = context_.i18n.t("dayReconstruct.changeUndone")};
  if (moveFollowing) {
    // The later entries move by the change in end time: editing 9:00–10:00 to end at 10:30 gives a
    // shift of 30 minutes, so an entry at 10:15–11:00 becomes 10:45–11:30.
    const Time shift = end - formerEnd;
    for (const auto& later : day_.entries) {
      // Entries starting before the former end stay where they are; any later locked entry, or one
      // pushed past the day's bounds, refuses the whole edit before anything is written.
      if (later.id == entry.id || later.startTime < formerEnd)
        continue;
      if (later.locked)
        return std::unexpected(refusal("followingLocked", "dayReconstruct.followingLocked"));
      const Time movedStart = later.startTime + shift;
      if (movedStart < day_.dayStart || movedStart + later.durationMs > day_.dayEnd)
        return std::unexpected(refusal("followingOutsideDay", "dayReconstruct.followingOutside"));
      reshaped.push_back({.id = later.id, .startTime = movedStart, .durationMs = later.durationMs});
      group.push_back(later.id);
      step.moved.push_back({later.id, later.startTime, later.durationMs});
    }
  }
  // Each new range is checked with the whole moved group excluded, so moved entries do not clash
  // with each other's old places.
  for (const auto& shape : reshaped)
    TRY(checkRange(shape.startTime, shape.startTime + shape.durationMs, group));
  // An absent activity compares as an empty string, so clearing an empty activity is not a change.
  const bool comboChanged =
      fields.projectId != entry.projectId || fields.activityId != entry.activityId.value_or("");
  if (comboChanged)
    TRY(context_.api.updateEntry(entry.id,
                                 {{"projectId", fields.projectId}, {"activityId", fields.activityId}}));
  TRY(context_.api.reshapeEntries(reshaped, {}));
  memory_.markStale();
  // Only a move of following entries returns an undo token; a plain edit returns none.
  if (!moveFollowing)
    return Outcome{.message = context_.i18n.t("dayReconstruct.entryUpdated"), .entryId = entry.id};
  // The count leaves out the edited entry itself.
  const auto count = reshaped.size() - 1;
  return Outcome{.message =
                     context_.i18n.t("dayReconstruct.entriesMoved", {{"count", std::to_string(count)}}),
                 .undo = remember(std::move(step)),
                 .entryId = entry.id};
}

Result<Outcome> DayDesk::saveBreak(std::string_view formerStart, std::string_view formerEnd,
                                   const DayRange& edited)
{
  const auto start = clockMinutes(edited.start);
  const auto end = clockMinutes(edited.end);
  // The new clock texts must both parse, with the end after the start.
  if (!start || !end || *end <= *start)
    return std::unexpected(refusal("endBeforeStart", "dayReconstruct.endAfterStart"));
  auto settings = settings_;
  auto& day = overrideOfDay(settings);
  // The break is found by its former clock text, so after an edit the panel must send the new text
  // to find it again.
  const auto found = std::ranges::find_if(day.breaks, [&](const DayRange& range) {
    return range.start == formerStart && range.end == formerEnd;
  });
  if (found == day.breaks.end())
    return std::unexpected(refusal("breakNotFound", "dayReconstruct.couldNotSave"));
  *found = edited;
  // The stored source is always manual after an edit, whatever the edited range carried.
  found->source = RangeSource::manual;
  TRY(storeSettings(std::move(settings)));
  return Outcome{.message = context_.i18n.t("dayReconstruct.breakUpdated")};
}

Result<Outcome> DayDesk::removeBreak(std::string_view start, std::string_view end)
{
  auto settings = settings_;
  // A date with no override gets one seeded from the schedule first, so a scheduled break can be
  // removed for this day alone.
  auto& day = overrideOfDay(settings);
  const auto removed = std::erase_if(
      day.breaks, [&](const DayRange& range) { return range.start == start && range.end == end; });
  if (removed == 0)
    return std::unexpected(refusal("breakNotFound", "dayReconstruct.couldNotSave"));
  TRY(storeSettings(std::move(settings)));
  return Outcome{.message = context_.i18n.t("dayReconstruct.breakRemoved")};
}

std::vector<std::vector<std::string>> DayDesk::mergeGroups() const
{
  // Runs are built in the order of day_.entries. An unlocked entry joins the current run when it
  // has the same project, activity and billable flag as the one before and starts exactly where
  // that one ended. A locked entry ends the run and joins none. Only runs of two or more are kept:
  // with A 9:00–10:00 and B 10:00–11:00 matching and C at 11:15, only [A, B] is a group.
  std::vector<std::vector<std::string>> groups;
  std::vector<std::string> current;
  const DayEntry* last = nullptr;
  const auto close = [&] {
    if (current.size() >= 2)
      groups.push_back(current);
    current.clear();
  };
  for (const auto& entry : day_.entries) {
    const bool joins = last != nullptr && !last->locked && !entry.locked &&
                       last->projectId == entry.projectId && last->activityId == entry.activityId &&
                       last->billable == entry.billable &&
                       last->startTime + last->durationMs == entry.startTime;
    if (!joins)
      close();
    if (!entry.locked)
      current.push_back(entry.id);
    last = &entry;
  }
  close();
  return groups;
}

Result<Outcome> DayDesk::merge(const std::vector<std::string>& entryIds)
{
  const auto groups = mergeGroups();
  // The ids must equal a whole group in the same order, which also makes each lookup below find
  // its entry.
  if (std::ranges::find(groups, entryIds) == groups.end())
    return std::unexpected(refusal("notMergeable", "dayReconstruct.couldNotSave"));
  std::vector<const DayEntry*> members;
  for (const auto& id : entryIds)
    members.push_back(&*std::ranges::find(day_.entries, id, &DayEntry::id));
  const DayEntry& first = *members.front();
  // The first entry is stretched to the latest end among all members.
  Time latest = first.startTime + first.durationMs;
  std::vector<std::string> notes;
  for (const auto* member : members) {
    latest = std::max(latest, member->startTime + member->durationMs);
    auto note = trim(member->note);
    // Notes are trimmed, and empty or repeated ones are skipped; the rest are joined by newlines
    // in entry order.
    if (!note.empty() && std::ranges::find(notes, note) == notes.end())
      notes.push_back(std::move(note));
  }
  TRY(checkRange(first.startTime, latest, entryIds));
  std::string note;
  for (const auto& part : notes)
    note += (note.empty() ? "" : "\n") + part;
  // The first entry carries the merged range and note; the other ids go in the second list of the
  // same call.
  TRY(context_.api.reshapeEntries(
      {{.id = first.id, .startTime = first.startTime, .durationMs = latest - first.startTime, .note = note}},
      {entryIds.begin() + 1, entryIds.end()}));
  memory_.markStale();
  return Outcome{.message = context_.i18n.t("dayReconstruct.merged"), .entryId = first.id};
}

Result<Outcome> DayDesk::undo(std::int64_t token)
{
  const auto found = memory_.undo.find(token);
  if (found == memory_.undo.end())
    return std::unexpected(refusal("undoUnavailable", "dayReconstruct.couldNotSave"));
  // The step is copied before any api call; the token is only erased once every call succeeds, so
  // a failed undo can be tried again.
  const UndoStep step = found->second;
  for (const auto& id : step.created)
    TRY(context_.api.deleteEntry(id));
  std::vector<EntryReshape> formers;
  for (const auto& former : step.moved)
    if (context_.api.hasEntry(former.id))
      formers.push_back({.id = former.id, .startTime = former.startTime, .durationMs = former.durationMs});
  TRY(context_.api.reshapeEntries(formers, {}));
  memory_.undo.erase(token);
  // Undone creations are also removed from the created list, so undoLastCreated never picks them
  // again.
  std::erase_if(memory_.created, [&](const std::string& id) {
    return std::ranges::find(step.created, id) != step.created.end();
  });
  memory_.markStale();
  return Outcome{.message = step.message};
}

Result<Outcome> DayDesk::undoLastCreated()
{
  // Ids whose entries are already gone are dropped from the newest end until one that still exists
  // is found.
  while (!memory_.created.empty() && !context_.api.hasEntry(memory_.created.back()))
    memory_.created.pop_back();
  if (memory_.created.empty())
    return std::unexpected(refusal("nothingToUndo", "dayReconstruct.couldNotSave"));
  TRY(context_.api.deleteEntry(memory_.created.back()));
  memory_.created.pop_back();
  memory_.markStale();
  return Outcome{.message = context_.i18n.t("dayReconstruct.entryRemoved")};
}

DraftSet* DayDesk::drafts()
{
  // Draft sets are kept per date text; a date with no generated drafts gives null.
  const auto found = memory_.drafts.find(dateText(day_.date));
  return found == memory_.drafts.end() ? nullptr : &found->second;
}

std::size_t DayDesk::generateDrafts()
{
  // The fingerprint records the timeline the drafts were made from; createSelected compares it
  // before creating anything.
  DraftSet set{.fingerprint = timelineFingerprint(day_, timeline_)};
  std::size_t index = 0;
  for (const auto& item : timeline_) {
    if (item.type != ItemType::gap)
      continue;
    const auto suggestions = suggestionsFor(item.start, item.end, item.previous, item.next);
    // Ids combine the gap's index with its start instant, so the same gap number from a different
    // timeline gets a different id.
    Draft draft{.id = "draft-" + std::to_string(index++) + "-" + std::to_string(item.start),
                .gap = {item.start, item.end},
                .payload = {.startTime = item.start, .durationMs = item.end - item.start}};
    // The top suggestion fills the project, activity and reason; a gap with no suggestions leaves
    // the project empty, which creation later refuses.
    if (!suggestions.empty()) {
      draft.reason = suggestions.front().reason;
      draft.payload.projectId = suggestions.front().projectId;
      draft.payload.activityId = suggestions.front().activityId;
    }
    set.drafts.push_back(std::move(draft));
  }
  const auto count = set.drafts.size();
  // A new set replaces the date's old one whole, with every decision and result reset.
  memory_.drafts[dateText(day_.date)] = std::move(set);
  return count;
}

Result<void> DayDesk::decide(std::string_view draftId, Decision decision)
{
  auto* set = drafts();
  const auto found =
      set ? std::ranges::find(set->drafts, draftId, &Draft::id) : std::vector<Draft>::iterator();
  if (set == nullptr || found == set->drafts.end())
    return std::unexpected(refusal("draftNotFound", "dayReconstruct.couldNotSave"));
  found->decision = decision;
  return {};
}

Result<std::string> DayDesk::saveDraft(std::string_view draftId, const EntryFields& fields)
{
  auto* set = drafts();
  const auto found =
      set ? std::ranges::find(set->drafts, draftId, &Draft::id) : std::vector<Draft>::iterator();
  if (set == nullptr || found == set->drafts.end())
    return std::unexpected(refusal("draftNotFound", "dayReconstruct.couldNotSave"));
  if (fields.projectId.empty())
    return std::unexpected(refusal("projectRequired", "dayReconstruct.chooseProject"));
  const auto [start, end] = TRY(fieldTimes(fields));
  found->payload = {.projectId = fields.projectId,
                    .activityId = fields.activityId.empty() ? std::nullopt : std::optional(fields.activityId),
                    .startTime = start,
                    .durationMs = end - start,
                    .note = fields.note};
  // Saving an edit also selects the draft, so it is created in the next batch.
  found->dirty = true;
  found->decision = Decision::selected;
  return context_.i18n.t("dayReconstruct.draftUpdated");
}

Result<std::string> DayDesk::createSelected()
{
  auto* set = drafts();
  if (set == nullptr)
    return std::unexpected(refusal("draftNotFound", "dayReconstruct.couldNotSave"));
  // The set is stale if its flag is raised, if any draft is flagged, or if the timeline has
  // changed since generation. Every draft not yet created is then flagged and the whole batch is
  // refused.
  const bool stale = set->stale || std::ranges::any_of(set->drafts, &Draft::stale) ||
                     timelineFingerprint(day_, timeline_) != set->fingerprint;
  if (stale) {
    for (auto& draft : set->drafts)
      if (draft.result != DraftResult::created)
        draft.stale = true;
    return std::unexpected(refusal("draftsStale", "dayReconstruct.draftsStale"));
  }
  std::size_t created = 0;
  std::size_t failed = 0;
  for (auto& draft : set->drafts) {
    // Drafts already created are skipped, so running the batch again after a partial failure does
    // not repeat them.
    if (draft.decision != Decision::selected || draft.result == DraftResult::created)
      continue;
    // A failure for one draft is recorded on that draft and does not stop the others.
    const auto made = [&]() -> Result<std::string> {
      if (draft.payload.projectId.empty())
        return std::unexpected(refusal("projectRequired", "dayReconstruct.chooseProject"));
      TRY(checkRange(draft.payload.startTime, draft.payload.startTime + draft.payload.durationMs));
      return addEntry(draft.payload);
    }();
    if (made) {
      draft.result = DraftResult::created;
      draft.error.clear();
      rememberCreated(*made);
      ++created;
    } else {
      draft.result = DraftResult::error;
      draft.error = made.error().message;
      ++failed;
    }
  }
  // The other dates' drafts no longer match what changed; this date's are renewed below.
  auto kept = std::move(*set);
  // markStale flags every set, including this one, so the flag on this date is cleared again after
  // the rebuild.
  memory_.markStale();
  // The day is rebuilt from the store so the new fingerprint and later checks see the entries just
  // created.
  day_ = dayContext(context_.store, settings_, day_.date, context_.clock.now());
  timeline_ = buildTimeline(day_);
  auto& mine = memory_.drafts[dateText(day_.date)];
  mine = std::move(kept);
  mine.stale = false;
  // With failures the set is kept with a fresh fingerprint, so the failed drafts can be fixed and
  // retried against the current timeline.
  if (failed > 0) {
    mine.fingerprint = timelineFingerprint(day_, timeline_);
    return std::unexpected(
        refusal("draftsFailed", "dayReconstruct.batchFailed", {{"count", std::to_string(failed)}}));
  }
  // After full success the date's drafts are discarded.
  memory_.drafts.erase(dateText(day_.date));
  return created == 1 ? context_.i18n.t("dayReconstruct.batchCreatedOne")
                      : context_.i18n.t("dayReconstruct.batchCreated", {{"count", std::to_string(created)}});
}

} // namespace tallyhour::day_reconstruct
