/*
 * Serves the evaluation panel of the selected project: evaluationPanelView builds the filtered,
 * windowed rows with their sums and empty state, evaluationRange lists the entries between two
 * rows for a range selection, and evaluationSelection tells whether a selection can be invoiced.
 * The first two share matchingEntries, so both see the same entries: it drops an activity filter
 * no longer offered, picks the activity group from the entry index, then the open or full
 * start-ordered set, then the period's span. Set keys are (start time, position in state.entries)
 * pairs.
 */
#include "core/views/evaluation_panel_view.hpp"

#include "core/tags/filtered_totals.hpp"

#include "core/timesheet/entry_row.hpp"
#include "core/timesheet/timesheet_query.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <ranges>
#include <utility>

namespace tallyhour {
namespace {

// Besides activity ids, the activity filter takes these two values: every entry, and entries
// without activity.
constexpr std::string_view allActivities = "all";
constexpr std::string_view withoutActivity = "none";

bool anyFilterSet(const EvaluationFilters& filters)
{
  // Any difference from the default filters counts, tags included.
  return filters != EvaluationFilters{};
}

// The activities the filter offers: the project's non-archived ones and those its entries use.
std::vector<Activity> offeredActivities(const WorkspaceStore& store, std::string_view projectId,
                                        const ProjectEntries* entries)
{
  std::vector<Activity> offered = store.getProjectActivities(projectId, true);
  // An archived activity stays only while the project's entries still use it; with no index data
  // every archived one goes.
  std::erase_if(offered, [&](const Activity& activity) {
    return activity.archived && (!entries || !entries->activity(activity.id));
  });
  return offered;
}

// The entries the activity filter keeps, or nullptr when none of the project's entries pass it.
const EntryGroup* activityGroup(const ProjectEntries* entries, std::string_view activityId)
{
  if (!entries)
    return nullptr;
  if (activityId == allActivities)
    return entries;
  // "none" maps to the group of entries without activity; an id with no entries gives nullptr.
  return entries->activity(activityId == withoutActivity ? noActivityGroup : activityId);
}

// The entries of a group that start in the period, in start order.
struct Span {
  EntriesByStart::const_iterator first;
  EntriesByStart::const_iterator last;
  bool empty() const { return first == last; }
};

Span spanOf(const EntriesByStart& entries, const TimeRange& range)
{
  // Keys start at position 0, so the span is half-open: an entry starting exactly at range.start
  // is in, one starting at range.end is out.
  return {entries.lower_bound({range.start, 0}), entries.lower_bound({range.end, 0})};
}

// The selected project's entries that the filters in force let through within the period.
struct Matching {
  EvaluationFilters filters; // an activity no longer offered falls back to all
  std::vector<Activity> offered;
  const ProjectEntries* entries = nullptr;
  const EntryGroup* group = nullptr;
  bool bounded = false;
  TimeRange range;
  const EntriesByStart* set = nullptr;
  Span span;
};

Matching matchingEntries(const WorkspaceStore& store, const Project& project, const EvaluationFilters& wanted,
                         Time now)
{
  // A shared empty set, so set always points somewhere even when no group passes.
  static const EntriesByStart noEntries;
  Matching match{wanted};
  match.entries = store.entryIndex().project(project.id);
  match.offered = offeredActivities(store, project.id, match.entries);
  EvaluationFilters& filters = match.filters;
  // Only an id among the offered activities survives; "all" and "none" always do.
  if (filters.activityId != allActivities && filters.activityId != withoutActivity &&
      std::ranges::none_of(match.offered,
                           [&](const Activity& activity) { return activity.id == filters.activityId; })) {
    filters.activityId = allActivities;
  }
  // All time reaches from the first instant to the last one.
  match.bounded = filters.period != PeriodKind::all;
  match.range = match.bounded ? periodRange(filters.period, now)
                              : TimeRange{std::numeric_limits<Time>::min(), std::numeric_limits<Time>::max()};
  match.group = activityGroup(match.entries, filters.activityId);
  // Open-only reads the group's open set, whose sum below is the group total minus its invoiced
  // time.
  match.set = !match.group       ? &noEntries
              : filters.openOnly ? &match.group->openByStart
                                 : &match.group->byStart;
  match.span = spanOf(*match.set, match.range);
  return match;
}

bool timerPasses(const ActiveTimer& timer, const EvaluationFilters& filters, const TimeRange& range)
{
  // The timer must have started in the period, any active tag filter hides the live row, and the
  // activity filter applies as it does to entries.
  if (!range.contains(timer.startedAt) || filters.tags.active())
    return false;
  if (filters.activityId == allActivities)
    return true;
  if (filters.activityId == withoutActivity)
    return !timer.activityId;
  return timer.activityId == filters.activityId;
}

// What a row's actions may do, with the text key of each refusal; the live row has none, and the
// calendar jump shows where the settings want it.
void addDecisions(Json& json, const EntryRow& row, bool timerRunning, bool calendarJump)
{
  if (row.live) {
    json["can"] = Json{{"edit", false}, {"delete", false}, {"restart", false}, {"calendar", false}};
    json["reasons"] = Json::object();
    return;
  }
  // rowDecisions supplies can and reasons for stored rows; the calendar jump is added on top.
  Json decisions = rowDecisions(row, timerRunning, "evaluation.invoicedLocked");
  json["can"] = std::move(decisions["can"]);
  json["can"]["calendar"] = calendarJump;
  json["reasons"] = std::move(decisions["reasons"]);
}

Json rowJson(const EntryRow& row, bool sameAsPrevious)
{
  // The live row has no entry id, and only stored, uninvoiced rows are selectable, the same rows
  // evaluationRange returns.
  return Json{{"entryId", row.live ? Json(nullptr) : Json(row.entryId)},
              {"startTime", row.startTime},
              {"durationMs", row.durationMs},
              {"note", row.note},
              {"activityName", row.activityName},
              {"billable", row.billable},
              {"invoiced", row.invoiced},
              {"live", row.live},
              {"selectable", !row.live && !row.invoiced},
              {"sameAsPrevious", sameAsPrevious}};
}

Json emptyState(std::string_view text, std::optional<std::string_view> action)
{
  return Json{{"text", text}, {"action", action ? Json(*action) : Json(nullptr)}};
}

} // namespace

EvaluationFilters parseEvaluationFilters(const Json& filters)
{
  // Anything unreadable keeps its default: a non-object, a period other than today, week or month,
  // an empty or non-text activity id, a non-boolean openOnly; tags are not read here.
  EvaluationFilters parsed;
  if (!filters.is_object())
    return parsed;
  if (const auto period = filters.find("period"); period != filters.end() && period->is_string()) {
    const auto kind = parsePeriodKind(period->get<std::string>());
    if (kind == PeriodKind::today || kind == PeriodKind::week || kind == PeriodKind::month)
      parsed.period = *kind;
  }
  if (const auto activity = filters.find("activityId");
      activity != filters.end() && activity->is_string() && !activity->get<std::string>().empty()) {
    parsed.activityId = activity->get<std::string>();
  }
  if (const auto open = filters.find("openOnly"); open != filters.end() && open->is_boolean())
    parsed.openOnly = open->get<bool>();
  return parsed;
}

Json evaluationPanelView(const WorkspaceStore& store, const I18n& i18n, Time now,
                         const EvaluationFilters& wanted, EvaluationWindow window)
{
  const WorkspaceState& state = store.state();
  const Project* project = store.selectedProject();
  Json view{{"projectId", nullptr},
            {"now", now},
            {"rows", Json::array()},
            {"offset", 0},
            {"rowCount", 0},
            {"activities", Json::array()},
            {"twoColumns", state.settings.timesheetTwoColumns},
            {"confirmDelete", state.settings.confirmEntryDelete}};
  const auto filtersJson = [](const EvaluationFilters& filters) {
    return Json{
        {"period", name(filters.period)}, {"activityId", filters.activityId}, {"openOnly", filters.openOnly}};
  };
  // Without a project the requested filters come back as sent, the sums are zero and no empty
  // state shows.
  if (!project) {
    view["filters"] = filtersJson(wanted);
    view["summary"] = Json{{"filteredMs", 0},
                           {"projectTotalMs", 0},
                           {"entryCount", 0},
                           {"timerStartedAt", nullptr},
                           {"filteredCountsTimer", false}};
    view["empty"] = nullptr;
    return view;
  }
  view["projectId"] = project->id;

  const Matching match = matchingEntries(store, *project, wanted, now);
  const EvaluationFilters& filters = match.filters;
  for (const Activity& activity : match.offered) {
    // Unnamed activities get a placeholder name, and archived ones a label that marks them.
    std::string name = activity.name.empty() ? i18n.t("names.unnamedActivity") : activity.name;
    std::string label = activity.archived ? i18n.t("evaluation.archivedActivity", {{"name", name}}) : name;
    view["activities"].push_back(Json{{"id", activity.id},
                                      {"name", std::move(name)},
                                      {"label", std::move(label)},
                                      {"archived", activity.archived}});
  }
  view["filters"] = filtersJson(filters);

  // The sums cover every matching entry, not just the rows sent: over all time the group keeps them,
  // within a period the period's entries are added up.
  Time filteredMs = 0;
  std::int64_t entryCount = 0;
  // Under the tag filter the rows are the matching entries of the span, newest first.
  std::vector<std::size_t> tagged;
  // Under the tag filter each entry of the span is tested, newest first, and its position kept for
  // the rows below.
  if (filters.tags.active()) {
    for (auto it = std::make_reverse_iterator(match.span.last);
         it != std::make_reverse_iterator(match.span.first); ++it) {
      const TimeEntry& entry = state.entries[it->second];
      if (filters.tags.matches(entry)) {
        tagged.push_back(it->second);
        filteredMs += entry.durationMs;
      }
    }
    entryCount = static_cast<std::int64_t>(tagged.size());
  } else if (!match.bounded && match.group) {
    filteredMs = filters.openOnly ? match.group->totalMs - match.group->invoicedMs : match.group->totalMs;
    entryCount = static_cast<std::int64_t>(match.set->size());
  } else {
    for (auto it = match.span.first; it != match.span.last; ++it, ++entryCount)
      filteredMs += state.entries[it->second].durationMs;
  }

  // The rows are the live row, when it shows, and the entries newest first; the window is a part of
  // them. A row's note collapses against the row above it, which may lie just outside the window.
  const RecordLookup lookup(state);
  const bool timerRunning = state.activeTimer.has_value();
  const bool timerOnProject = timerRunning && state.activeTimer->projectId == project->id;
  const bool collapse = state.settings.collapseRepeatedNotes;
  std::optional<EntryRow> live;
  if (timerOnProject && timerPasses(*state.activeTimer, filters, match.range))
    live = liveRow(lookup, i18n, *state.activeTimer, now);
  const std::int64_t liveRows = live ? 1 : 0;
  const std::int64_t rowCount = entryCount + liveRows;
  // Traced: 30 entries and a live row give rowCount 31; offset 5 and limit 20 give end 25, so the
  // rows are entries 4 to 23, with entry 3 read only as the row above.
  const std::int64_t offset = std::clamp<std::int64_t>(window.offset, 0, rowCount);
  const std::int64_t end = offset + std::clamp<std::int64_t>(window.limit, 0, rowCount - offset);
  std::optional<EntryRow> previous;
  // The live row is sent only when the window starts at the top and holds at least one row.
  if (live && offset == 0 && end > 0) {
    Json json = rowJson(*live, false);
    addDecisions(json, *live, timerRunning, false);
    view["rows"].push_back(std::move(json));
  }
  // At offset 0 or 1 the row above the first entry is the live row, which blocks collapsing.
  if (live && offset <= 1)
    previous = live;
  // Entry rows from `first` (by index among the entries) up to the window's end.
  std::int64_t first = std::max<std::int64_t>(0, offset - liveRows);
  auto at = std::make_reverse_iterator(match.span.last);
  const bool byTags = filters.tags.active();
  const auto positionAt = [&](std::int64_t index) {
    // Under the tag filter an index picks from tagged; otherwise at walks the span newest first.
    return byTags ? tagged[static_cast<std::size_t>(index)] : at->second;
  };
  // A window that starts below the first entry reads the entry just above it for collapsing, then
  // moves at onto the window's first entry.
  if (first > 0) {
    if (!byTags)
      std::advance(at, first - 1);
    previous = entryRow(lookup, i18n, state.entries[positionAt(first - 1)]);
    ++at;
  }
  // The window's end counts the live row, so the entry indices stop at end minus liveRows.
  for (std::int64_t index = first; index < end - liveRows; ++index, ++at) {
    EntryRow row = entryRow(lookup, i18n, state.entries[positionAt(index)]);
    // An empty note never collapses, and a note never collapses into the live row's.
    const bool same =
        collapse && !row.note.empty() && previous && !previous->live && previous->note == row.note;
    Json json = rowJson(row, same);
    addDecisions(json, row, timerRunning, state.settings.showCalendarJump);
    view["rows"].push_back(std::move(json));
    previous = std::move(row);
  }
  view["offset"] = offset;
  view["rowCount"] = rowCount;

  view["summary"] =
      Json{{"filteredMs", filteredMs},
           {"projectTotalMs", byTags          ? filteredProjectTotal(store, project->id, filters.tags)
                              : match.entries ? match.entries->totalMs
                                              : 0},
           {"entryCount", entryCount},
           {"timerStartedAt", timerOnProject ? Json(state.activeTimer->startedAt) : Json(nullptr)},
           // Whichever rows the page holds, the running time belongs to the filtered time exactly
           // when the live row passes the filters.
           {"filteredCountsTimer", live.has_value()}};
  // With no rows: no index data means an empty project, an open-only filter hiding entries of the
  // period offers showAll, and otherwise resetFilters is offered only when some filter is set.
  if (rowCount > 0)
    view["empty"] = nullptr;
  else if (!match.entries)
    view["empty"] = emptyState("evaluation.emptyProject", std::nullopt);
  else if (filters.openOnly && match.group && !spanOf(match.group->byStart, match.range).empty())
    view["empty"] = emptyState("evaluation.emptyOpen", "showAll");
  else
    view["empty"] =
        emptyState("evaluation.emptySelection",
                   anyFilterSet(filters) ? std::optional<std::string_view>("resetFilters") : std::nullopt);
  return view;
}

Json evaluationRange(const WorkspaceStore& store, Time now, const EvaluationFilters& filters,
                     std::string_view anchorId, std::string_view entryId)
{
  Json ids = Json::array();
  const Project* project = store.selectedProject();
  if (!project)
    return Json{{"entryIds", std::move(ids)}};
  const WorkspaceState& state = store.state();
  const Matching match = matchingEntries(store, *project, filters, now);
  // The key of a row the filters let through.
  const auto keyOf = [&](std::string_view id) -> std::optional<std::pair<Time, std::size_t>> {
    const auto position = store.entryIndex().position(state.entries, id);
    if (!position)
      return std::nullopt;
    const std::pair key{state.entries[*position].startTime, *position};
    if (!match.range.contains(key.first) || !match.set->contains(key) || !filters.tags.matches(id))
      return std::nullopt;
    return key;
  };
  const auto target = keyOf(entryId);
  if (!target)
    return Json{{"entryIds", std::move(ids)}};
  // An anchor that does not pass falls back to the target, which then selects the target alone.
  const auto anchor = keyOf(anchorId).value_or(*target);
  const auto [low, high] = std::minmax(anchor, *target);
  // lower_bound and upper_bound make both ends inclusive; the walk runs newest first and skips
  // invoiced entries.
  const auto stop = std::make_reverse_iterator(match.set->lower_bound(low));
  for (auto at = std::make_reverse_iterator(match.set->upper_bound(high)); at != stop; ++at) {
    const TimeEntry& entry = state.entries[at->second];
    if (!entry.invoiced && filters.tags.matches(entry))
      ids.push_back(entry.id);
  }
  return Json{{"entryIds", std::move(ids)}};
}

Json evaluationSelection(const WorkspaceStore& store, std::span<const std::string> entryIds)
{
  const Project* project = store.selectedProject();
  const WorkspaceState& state = store.state();
  // True when at least one id names a billable, uninvoiced entry of the selected project; unknown
  // ids are skipped, and an empty list gives false.
  const bool canInvoice = project && std::ranges::any_of(entryIds, [&](const std::string& id) {
                            const auto position = store.entryIndex().position(state.entries, id);
                            if (!position)
                              return false;
                            const TimeEntry& entry = state.entries[*position];
                            return entry.projectId == project->id && entry.billable && !entry.invoiced;
                          });
  return Json{{"canInvoice", canInvoice}};
}

} // namespace tallyhour
