/*
 * Turns the desk's current day into JSON for the panel: the timeline, with each gap's suggestions
 * and quick actions, the entry editor for a chosen target, the duration picker, the batch of
 * drafts, the weekly profile and the override of a single date. Each view reads the desk's day,
 * timeline, settings, store and translations and returns a new Json value; the timeline's gaps and
 * the editor also ask the desk for suggestions. Times show as local HH:MM through clockOf, which
 * prints the end of the day as 24:00. Project names fall back to raw ids when the store no longer
 * knows them. The editor reports failures as errors carrying a code and a translated message.
 */
#include "plugins/day-reconstruct/day_view.hpp"

#include <algorithm>
#include <array>

namespace tallyhour::day_reconstruct {
namespace {

// Offered lengths in minutes, from a quarter hour to eight hours. durationsView adds the current
// length when it is not one of these.
constexpr std::array<int, 10> durationChoices{15, 30, 45, 60, 90, 120, 180, 240, 360, 480};

std::string clockOf(const DayContext& day, Time instant)
{
  // An instant at or past the end of the day, such as an end at midnight, shows as 24:00 rather
  // than as 00:00 of the next day.
  if (instant >= day.dayEnd)
    return "24:00";
  const auto clock = localClockOf(instant);
  return clockText(clock.hour * 60 + clock.minute);
}

std::string comboLabel(const WorkspaceStore& store, std::string_view projectId,
                       const std::optional<std::string>& activityId)
{
  // A project missing from the store shows as its id, while an activity missing from the store is
  // left out of the label.
  const auto* project = store.findProject(projectId);
  std::string label = project ? project->name : std::string(projectId);
  if (activityId)
    if (const auto* activity = store.findActivity(*activityId))
      label += " › " + activity->name;
  return label;
}

Json suggestionJson(const DayDesk& desk, const Suggestion& suggestion)
{
  return {{"projectId", suggestion.projectId},
          {"activityId", suggestion.activityId.value_or("")},
          {"label", comboLabel(desk.store(), suggestion.projectId, suggestion.activityId)},
          {"reason", reasonName(suggestion.reason)},
          {"reasonText", desk.i18n().t(reasonTextKey(suggestion.reason))}};
}

Json comboJson(const DayDesk& desk, const DayEntry& entry)
{
  return {{"projectId", entry.projectId},
          {"activityId", entry.activityId.value_or("")},
          {"label", comboLabel(desk.store(), entry.projectId, entry.activityId)}};
}

Json entryJson(const DayDesk& desk, const DayEntry& entry)
{
  const auto* project = desk.store().findProject(entry.projectId);
  // An activity that is unset or unknown gives a null name, just as a project without a colour
  // gives a null colour.
  const auto* activity = entry.activityId ? desk.store().findActivity(*entry.activityId) : nullptr;
  return {{"id", entry.id},
          {"projectName", project ? project->name : entry.projectId},
          {"projectColor", project && project->color ? Json(*project->color) : Json(nullptr)},
          {"activityName", activity ? Json(activity->name) : Json(nullptr)},
          {"note", entry.note},
          {"locked", entry.locked},
          {"running", entry.running},
          {"billable", entry.billable}};
}

Json gapJson(DayDesk& desk, const TimelineItem& item)
{
  const auto& day = desk.day();
  const auto& i18n = desk.i18n();
  // The gap's own neighbours are passed along, and the fill actions below read the same two
  // entries.
  const auto suggestions = desk.suggestionsFor(item.start, item.end, item.previous, item.next);
  const DayEntry* previous = item.previous ? &day.entries[*item.previous] : nullptr;
  const DayEntry* next = item.next ? &day.entries[*item.next] : nullptr;
  // Extending or moving needs a neighbour that isn't locked, so invoiced, externally locked or
  // running neighbours never offer these actions.
  Json gap = {{"best", suggestions.empty() ? Json(nullptr) : suggestionJson(desk, suggestions.front())},
              {"fillTooltip", nullptr},
              {"fillWith", nullptr},
              {"likeBefore", previous ? comboJson(desk, *previous) : Json(nullptr)},
              {"likeAfter", next ? comboJson(desk, *next) : Json(nullptr)},
              {"canExtendPrevious", previous != nullptr && !previous->locked},
              {"canMoveFollowing", next != nullptr && !next->locked}};
  // The tooltip appears only when there is a suggestion, and it reuses the label already put into
  // best.
  if (!suggestions.empty())
    gap["fillTooltip"] =
        i18n.t("dayReconstruct.fillTooltip", {{"start", clockOf(day, item.start)},
                                              {"end", clockOf(day, item.end)},
                                              {"duration", durationText(item.end - item.start)},
                                              {"combo", gap["best"]["label"].get<std::string>()}});
  // Fill with is offered only when the entries on both sides share project and activity; an absent
  // activity on both sides counts as equal.
  if (previous && next && previous->projectId == next->projectId &&
      previous->activityId == next->activityId) {
    gap["fillWith"] = comboJson(desk, *previous);
    gap["fillWith"]["menuLabel"] =
        i18n.t("dayReconstruct.fillWith", {{"combo", gap["fillWith"]["label"].get<std::string>()}});
  }
  return gap;
}

Json projectChoices(const DayDesk& desk, std::string_view currentProject, std::string_view currentActivity)
{
  Json projects = Json::array();
  Json activities = Json::object();
  // An archived project stays in the list only when it is the current one, and archived activities
  // are filtered the same way, so an existing entry's values remain selectable. Every listed
  // project gets an activity list keyed by its id, even when that list is empty.
  for (const auto& project : desk.store().state().projects) {
    if (project.archived && project.id != currentProject)
      continue;
    projects.push_back({{"id", project.id}, {"name", project.name}});
    Json list = Json::array();
    for (const auto& activity : desk.store().getProjectActivities(project.id, true))
      if (!activity.archived || activity.id == currentActivity)
        list.push_back({{"id", activity.id}, {"name", activity.name}});
    activities[project.id] = std::move(list);
  }
  return {{"projects", std::move(projects)}, {"activities", std::move(activities)}};
}

std::string fallbackProject(const DayDesk& desk)
{
  // The order of preference is the selected project if it still exists and isn't archived, then
  // the first project that isn't archived, then an empty id.
  const auto& state = desk.store().state();
  if (state.selectedProjectId)
    if (const auto* project = desk.store().findProject(*state.selectedProjectId);
        project && !project->archived)
      return project->id;
  for (const auto& project : state.projects)
    if (!project.archived)
      return project.id;
  return {};
}

const char* decisionName(Decision decision)
{
  switch (decision) {
  case Decision::selected:
    return "selected";
  case Decision::skipped:
    return "skipped";
  case Decision::unreviewed:
    return "unreviewed";
  }
  // Not reached for the listed values; any other value reads as unreviewed.
  return "unreviewed";
}

const char* resultName(DraftResult result)
{
  switch (result) {
  case DraftResult::created:
    return "created";
  case DraftResult::error:
    return "error";
  case DraftResult::idle:
    return "idle";
  }
  // Not reached for the listed values; any other value reads as idle.
  return "idle";
}

std::string draftStatus(const I18n& i18n, const Draft& draft)
{
  // A created draft reads as created whatever its decision. Failure and staleness are appended to
  // the main status, so a selected draft that failed and went stale shows all three.
  std::string text = draft.result == DraftResult::created   ? i18n.t("dayReconstruct.statusCreated")
                     : draft.decision == Decision::selected ? i18n.t("dayReconstruct.statusSelected")
                     : draft.decision == Decision::skipped  ? i18n.t("dayReconstruct.statusSkipped")
                                                            : i18n.t("dayReconstruct.statusUnreviewed");
  if (draft.result == DraftResult::error)
    text += " " + i18n.t("dayReconstruct.statusFailed");
  if (draft.stale)
    text += " " + i18n.t("dayReconstruct.statusStale");
  return text;
}

} // namespace

Json outcomeJson(const Outcome& outcome)
{
  // An absent undo token or entry id becomes null.
  return {{"message", outcome.message},
          {"undo", outcome.undo ? Json(*outcome.undo) : Json(nullptr)},
          {"entryId", outcome.entryId ? Json(*outcome.entryId) : Json(nullptr)}};
}

Json dayView(DayDesk& desk)
{
  const auto& day = desk.day();
  const auto& i18n = desk.i18n();
  Json items = Json::array();
  for (const auto& item : desk.timeline()) {
    // The key is built from type, start and end in milliseconds, for example gap-<start>-<end>, so
    // it changes whenever the item moves.
    Json view = {{"key", std::string(itemTypeName(item.type)) + "-" + std::to_string(item.start) + "-" +
                             std::to_string(item.end)},
                 {"type", itemTypeName(item.type)},
                 {"start", item.start},
                 {"end", item.end},
                 {"startText", clockOf(day, item.start)},
                 {"endText", clockOf(day, item.end)},
                 {"durationText", durationText(item.end - item.start)},
                 {"entry", item.entry ? entryJson(desk, day.entries[*item.entry]) : Json(nullptr)},
                 {"range", nullptr},
                 {"gap", item.type == ItemType::gap ? gapJson(desk, item) : Json(nullptr)},
                 {"emptyDay", item.emptyDay},
                 {"boundaryText", clockOf(day, item.boundary)}};
    // A break whose label is empty shows the translated lunch break text, while ignored periods
    // keep their empty label. source tells manual ranges from configured ones.
    if (item.range) {
      const auto& range = day.protectedRanges[*item.range].range;
      view["range"] = {{"start", range.start},
                       {"end", range.end},
                       {"label", range.label.empty() && item.type == ItemType::breakRange
                                     ? i18n.t("dayReconstruct.lunchBreak")
                                     : range.label},
                       {"source", range.source == RangeSource::manual ? "manual" : "configured"}};
    }
    items.push_back(std::move(view));
  }
  const auto gaps = gapCount(desk.timeline());
  Json groups = Json::array();
  for (const auto& group : desk.mergeGroups())
    groups.push_back({{"entryIds", group}});
  auto& memory = desk.memory();
  // Undo of the last creation is offered only while at least one remembered created entry still
  // exists in the store.
  const bool hasCreated = std::ranges::any_of(
      memory.created, [&](const std::string& id) { return desk.store().findEntry(id) != nullptr; });
  return {{"date", dateText(day.date)},
          {"previousDate", dateText(addDays(day.date, -1))},
          {"nextDate", dateText(addDays(day.date, 1))},
          {"gapCount", gaps},
          {"gapText", gaps == 0   ? i18n.t("dayReconstruct.noGaps")
                      : gaps == 1 ? i18n.t("dayReconstruct.oneGap")
                                  : i18n.t("dayReconstruct.gaps", {{"count", std::to_string(gaps)}})},
          {"overridden", day.schedule.overridden},
          {"items", std::move(items)},
          {"mergeGroups", std::move(groups)},
          {"canUndoLast", hasCreated},
          {"hasDrafts", desk.drafts() != nullptr}};
}

[[nodiscard]] Result<Json> editorView(DayDesk& desk, const EditorTarget& target)
{
  const auto& day = desk.day();
  const auto& i18n = desk.i18n();
  // The defaults describe an empty create editor. The branches below overwrite them for each
  // target kind, and an unknown kind fails with unknownTarget.
  Json editor = {{"mode", "create"}, {"entryId", ""}, {"draftId", ""},   {"locked", false},
                 {"note", ""},       {"label", ""},   {"laterCount", 0}, {"moveHint", ""}};
  Time start = target.start;
  Time end = target.end;
  std::string projectId;
  std::string activityId;
  if (target.kind == "gap" || target.kind == "draft") {
    editor["title"] = i18n.t("dayReconstruct.titleGap");
  } else if (target.kind == "leading-edge" || target.kind == "trailing-edge") {
    const bool leading = target.kind == "leading-edge";
    editor["title"] = i18n.t(leading ? "dayReconstruct.titleEarlier" : "dayReconstruct.titleLater");
    // An edge without length (or an empty day) offers an hour next to it.
    if (end <= start) {
      // A zero-length edge offers one hour (3,600,000 ms). On a trailing edge, or on a day without
      // entries, the hour starts at the boundary and is clamped to the day's end. On a leading
      // edge of a day with entries, the hour ends at the boundary and is clamped to the day's
      // start, so a leading edge at 08:00 gives 07:00–08:00.
      const bool after = !leading || std::ranges::none_of(desk.timeline(), [](const TimelineItem& item) {
        return item.type == ItemType::entry;
      });
      start = after ? target.start : std::max(day.dayStart, target.start - 3'600'000);
      end = after ? std::min(day.dayEnd, target.start + 3'600'000) : target.start;
    }
  } else if (target.kind == "entry") {
    // The running timer has an empty id, so it is never found here and yields entryNotFound. The
    // editor uses the stored start and duration, not the times clipped to the day.
    const auto found = std::ranges::find(day.entries, target.entryId, &DayEntry::id);
    if (target.entryId.empty() || found == day.entries.end())
      return std::unexpected(
          Error{.code = "entryNotFound", .message = i18n.t("dayReconstruct.couldNotSave")});
    editor["title"] = i18n.t("dayReconstruct.titleEntry");
    editor["mode"] = "edit";
    editor["entryId"] = found->id;
    editor["locked"] = found->locked;
    editor["note"] = found->note;
    start = found->startTime;
    end = found->startTime + found->durationMs;
    projectId = found->projectId;
    activityId = found->activityId.value_or("");
    // Counts the other entries that start at or after this entry's stored end; their number fills
    // the move hint.
    const auto later = std::ranges::count_if(
        day.entries, [&](const DayEntry& other) { return other.id != found->id && other.startTime >= end; });
    editor["laterCount"] = later;
    editor["moveHint"] = i18n.t("dayReconstruct.moveHint", {{"count", std::to_string(later)}});
  } else if (target.kind == "break") {
    // The target must lie inside one break. The editor shows the break as instants of the day and
    // keeps its stored clock times as formerStart and formerEnd.
    const auto found = std::ranges::find_if(day.protectedRanges, [&](const ProtectedRange& range) {
      return range.kind == RangeKind::breakRange && range.start <= target.start && target.end <= range.end;
    });
    if (found == day.protectedRanges.end())
      return std::unexpected(
          Error{.code = "breakNotFound", .message = i18n.t("dayReconstruct.couldNotSave")});
    editor["title"] = i18n.t("dayReconstruct.titleBreak");
    editor["mode"] = "break";
    editor["label"] = found->range.label.empty() ? i18n.t("dayReconstruct.lunchBreak") : found->range.label;
    editor["formerStart"] = found->range.start;
    editor["formerEnd"] = found->range.end;
    start = found->start;
    end = found->end;
  } else {
    return std::unexpected(Error{.code = "unknownTarget", .message = i18n.t("dayReconstruct.couldNotSave")});
  }
  // A draft target took its title from the gap branch and now takes its times, project, activity
  // and note from the draft's payload. Without an open set, or with an unknown id, it fails with
  // draftNotFound.
  if (target.kind == "draft") {
    auto* set = desk.drafts();
    const auto found =
        set ? std::ranges::find(set->drafts, target.draftId, &Draft::id) : std::vector<Draft>::iterator();
    if (set == nullptr || found == set->drafts.end())
      return std::unexpected(
          Error{.code = "draftNotFound", .message = i18n.t("dayReconstruct.couldNotSave")});
    editor["mode"] = "draft";
    editor["draftId"] = found->id;
    editor["note"] = found->payload.note;
    start = found->payload.startTime;
    end = found->payload.startTime + found->payload.durationMs;
    projectId = found->payload.projectId;
    activityId = found->payload.activityId.value_or("");
  }

  // No neighbours are passed, so suggestionsFor takes the nearest entries of the day. Only create
  // mode fills an empty project, first from the top suggestion and then from fallbackProject.
  const auto suggestions = desk.suggestionsFor(start, end);
  if (editor["mode"] == "create" && projectId.empty()) {
    if (!suggestions.empty()) {
      projectId = suggestions.front().projectId;
      activityId = suggestions.front().activityId.value_or("");
    } else {
      projectId = fallbackProject(desk);
    }
  }
  Json picks = Json::array();
  for (const auto& suggestion : suggestions)
    picks.push_back(suggestionJson(desk, suggestion));
  // A time at the end of the day reads 24:00 and is shown as 23:59. The duration options below are
  // computed from these shown texts.
  editor["start"] = clockOf(day, start) == "24:00" ? "23:59" : clockOf(day, start);
  editor["end"] = clockOf(day, end) == "24:00" ? "23:59" : clockOf(day, end);
  editor["projectId"] = projectId;
  editor["activityId"] = activityId;
  editor["recommended"] = picks.empty() ? Json(nullptr) : picks[0];
  // The top suggestion becomes recommended and the rest, in order, go to more. With no
  // suggestions, recommended is null and more is empty.
  editor["more"] = picks.size() > 1 ? Json(std::vector<Json>(picks.begin() + 1, picks.end())) : Json::array();
  editor["choices"] = projectChoices(desk, projectId, activityId);
  editor["durations"] =
      durationsView(desk, editor["start"].get<std::string>(), editor["end"].get<std::string>());
  return editor;
}

Json durationsView(const DayDesk& desk, std::string_view start, std::string_view end)
{
  const auto& day = desk.day();
  Json options = Json::array();
  // An invalid start or end leaves current at 0, so no current length is shown; an invalid start
  // also yields no options.
  const bool startValid = clockMinutes(start).has_value();
  const Time from = instantOn(day.date, start);
  const Time last = instantOn(day.date, "23:59");
  const bool endValid = clockMinutes(end).has_value();
  const Time current = startValid && endValid ? instantOn(day.date, end) - from : 0;
  std::vector<Time> lengths;
  for (const int minutes : durationChoices)
    lengths.push_back(static_cast<Time>(minutes) * 60'000);
  // A current length that isn't among the fixed choices joins them: 09:00–09:50 adds 50 minutes
  // between 45 and 60. A length of zero or less, where the end is at or before the start, is not
  // added.
  if (current > 0 && std::ranges::find(lengths, current) == lengths.end())
    lengths.push_back(current);
  std::ranges::sort(lengths);
  // Only lengths ending by 23:59 are offered. From 22:00, 90 minutes (ending 23:30) fits but 120
  // minutes (ending 24:00) doesn't.
  if (startValid)
    for (const Time length : lengths)
      if (from + length <= last)
        options.push_back({{"minutes", length / 60'000},
                           {"label", durationText(length)},
                           {"end", clockOf(day, std::min(from + length, last))}});
  return {{"options", std::move(options)},
          {"current", current > 0 ? Json(durationText(current)) : Json(nullptr)},
          {"currentMinutes", current > 0 ? current / 60'000 : 0}};
}

Json batchView(DayDesk& desk)
{
  const auto& i18n = desk.i18n();
  const auto& day = desk.day();
  auto* set = desk.drafts();
  Json drafts = Json::array();
  // A created draft counts only as created, never as selected or unreviewed. failed counts every
  // draft with an error result, whatever its decision.
  std::size_t selected = 0, created = 0, failed = 0, unreviewed = 0;
  if (set != nullptr)
    for (const auto& draft : set->drafts) {
      selected += draft.decision == Decision::selected && draft.result != DraftResult::created ? 1 : 0;
      created += draft.result == DraftResult::created ? 1 : 0;
      failed += draft.result == DraftResult::error ? 1 : 0;
      unreviewed += draft.decision == Decision::unreviewed && draft.result != DraftResult::created ? 1 : 0;
      const auto& payload = draft.payload;
      // startText and endText show the gap the draft came from, while payloadText shows the range
      // the draft would create, which can differ from it.
      drafts.push_back(
          {{"id", draft.id},
           {"startText", clockOf(day, draft.gap.start)},
           {"endText", clockOf(day, draft.gap.end)},
           {"durationText", durationText(draft.gap.end - draft.gap.start)},
           {"decision", decisionName(draft.decision)},
           {"result", resultName(draft.result)},
           {"dirty", draft.dirty},
           {"stale", draft.stale},
           {"error", draft.error},
           {"status", draftStatus(i18n, draft)},
           {"reasonText", i18n.t(draft.reason ? reasonTextKey(*draft.reason) : "dayReconstruct.reasonNone")},
           {"combo", payload.projectId.empty()
                         ? Json(nullptr)
                         : Json(comboLabel(desk.store(), payload.projectId, payload.activityId))},
           {"payloadText",
            clockOf(day, payload.startTime) + "–" + clockOf(day, payload.startTime + payload.durationMs)}});
    }
  // Singular and plural use separate text keys, and unreviewedText is null when no draft is
  // unreviewed.
  const auto count = [](std::size_t n) { return std::to_string(n); };
  const auto total = set ? set->drafts.size() : 0;
  return {{"open", set != nullptr},
          {"drafts", std::move(drafts)},
          {"summary", i18n.t("dayReconstruct.batchSummary", {{"selected", count(selected)},
                                                             {"created", count(created)},
                                                             {"failed", count(failed)},
                                                             {"total", count(total)}})},
          {"unreviewedText", unreviewed == 0 ? Json(nullptr)
                             : unreviewed == 1
                                 ? Json(i18n.t("dayReconstruct.oneUnreviewed"))
                                 : Json(i18n.t("dayReconstruct.unreviewed", {{"count", count(unreviewed)}}))},
          {"createLabel", selected == 0 ? i18n.t("dayReconstruct.createNone")
                          : selected == 1
                              ? i18n.t("dayReconstruct.createOne")
                              : i18n.t("dayReconstruct.createMany", {{"count", count(selected)}})},
          {"canCreate", selected > 0},
          {"dirty", set != nullptr && std::ranges::any_of(set->drafts, [](const Draft& draft) {
                      // The batch counts as dirty when any draft was edited, decided or created.
                      return draft.dirty || draft.decision != Decision::unreviewed ||
                             draft.result == DraftResult::created;
                    })}};
}

Json profileView(const DaySettings& settings, const Json* edited, const I18n& i18n)
{
  // An edited profile, when passed, is shown and checked instead of the stored one. unsaved is
  // true only when the edited profile differs from the stored JSON.
  const Json stored = toJson(settings)["profile"];
  const Json& profile = edited != nullptr ? *edited : stored;
  const auto check = checkProfile(profile, i18n);
  Json byDay = Json::object();
  for (const auto& [day, messages] : check.byDay)
    byDay[day] = messages;
  return {{"stored", stored},
          {"profile", profile},
          {"errors", check.messages},
          {"errorsByDay", std::move(byDay)},
          {"unsaved", edited != nullptr && *edited != stored},
          {"canCopyMonday", mondayCopyable(profile, i18n)},
          {"copied", copyMonday(profile, i18n)}};
}

Json overrideView(const DayDesk& desk)
{
  const auto& day = desk.day();
  const auto key = dateText(day.date);
  // The stored override for this date wins. Without one, the effective schedule is put into
  // override form, so the form always opens filled. An unset active flag, or an empty start or
  // end, falls back to the day's schedule.
  const auto found = desk.settings().dayOverrides.find(key);
  const auto schedule = overrideFromSchedule(day.schedule);
  const auto& shown = found != desk.settings().dayOverrides.end() ? found->second : schedule;
  Json ignored = Json::array();
  for (const auto& range : shown.ignoredRanges)
    ignored.push_back(toJson(range));
  Json breaks = Json::array();
  for (const auto& range : shown.breaks)
    breaks.push_back(toJson(range));
  return {{"date", key},
          {"title", desk.i18n().t("dayReconstruct.overrideTitle", {{"date", key}})},
          {"exists", found != desk.settings().dayOverrides.end()},
          {"active", shown.active ? Json(*shown.active) : Json(day.schedule.active)},
          {"start", shown.start.empty() ? day.schedule.start : shown.start},
          {"end", shown.end.empty() ? day.schedule.end : shown.end},
          {"breaks", std::move(breaks)},
          {"ignoredRanges", std::move(ignored)}};
}

} // namespace tallyhour::day_reconstruct
