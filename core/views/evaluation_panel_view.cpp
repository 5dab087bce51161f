#include "core/views/evaluation_panel_view.hpp"

#include "core/timesheet/entry_row.hpp"
#include "core/timesheet/timesheet_query.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <ranges>
#include <utility>

namespace tallyhour {
namespace {

constexpr std::string_view allActivities = "all";
constexpr std::string_view withoutActivity = "none";

bool anyFilterSet(const EvaluationFilters& filters)
{
  return filters != EvaluationFilters{};
}

// The activities the filter offers: the project's non-archived ones and those its entries use.
std::vector<Activity> offeredActivities(const WorkspaceStore& store, std::string_view projectId,
                                        const ProjectEntries* entries)
{
  std::vector<Activity> offered = store.getProjectActivities(projectId, true);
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
  return {entries.lower_bound({range.start, 0}), entries.lower_bound({range.end, 0})};
}

bool timerPasses(const ActiveTimer& timer, const EvaluationFilters& filters, const TimeRange& range)
{
  if (!range.contains(timer.startedAt))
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
  Json decisions = rowDecisions(row, timerRunning, "evaluation.invoicedLocked");
  json["can"] = std::move(decisions["can"]);
  json["can"]["calendar"] = calendarJump;
  json["reasons"] = std::move(decisions["reasons"]);
}

Json rowJson(const EntryRow& row, bool sameAsPrevious)
{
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
                         const EvaluationFilters& wanted, std::int64_t limit)
{
  const WorkspaceState& state = store.state();
  const Project* project = store.selectedProject();
  Json view{{"projectId", nullptr},
            {"now", now},
            {"rows", Json::array()},
            {"activities", Json::array()},
            {"page", evaluationRowsPage},
            {"twoColumns", state.settings.timesheetTwoColumns},
            {"confirmDelete", state.settings.confirmEntryDelete}};
  EvaluationFilters filters = wanted;
  if (!project) {
    view["filters"] = Json{
        {"period", name(filters.period)}, {"activityId", filters.activityId}, {"openOnly", filters.openOnly}};
    view["summary"] =
        Json{{"filteredMs", 0}, {"projectTotalMs", 0}, {"entryCount", 0}, {"timerStartedAt", nullptr}};
    view["empty"] = nullptr;
    return view;
  }
  view["projectId"] = project->id;

  const ProjectEntries* entries = store.entryIndex().project(project->id);
  const std::vector<Activity> offered = offeredActivities(store, project->id, entries);
  if (filters.activityId != allActivities && filters.activityId != withoutActivity &&
      std::ranges::none_of(offered,
                           [&](const Activity& activity) { return activity.id == filters.activityId; })) {
    filters.activityId = allActivities;
  }
  for (const Activity& activity : offered) {
    view["activities"].push_back(
        Json{{"id", activity.id},
             {"name", activity.name.empty() ? i18n.t("names.unnamedActivity") : activity.name},
             {"archived", activity.archived}});
  }
  view["filters"] = Json{
      {"period", name(filters.period)}, {"activityId", filters.activityId}, {"openOnly", filters.openOnly}};

  // All time reaches from the first instant to the last one.
  const bool bounded = filters.period != PeriodKind::all;
  const TimeRange range = bounded
                              ? periodRange(filters.period, now)
                              : TimeRange{std::numeric_limits<Time>::min(), std::numeric_limits<Time>::max()};
  const EntryGroup* group = activityGroup(entries, filters.activityId);
  const EntriesByStart noEntries;
  const EntriesByStart& matching = !group             ? noEntries
                                   : filters.openOnly ? group->openByStart
                                                      : group->byStart;
  const Span span = spanOf(matching, range);

  // The sums cover every matching entry, not just the page: over all time the group keeps them,
  // within a period the period's entries are added up.
  Time filteredMs = 0;
  std::int64_t entryCount = 0;
  if (!bounded && group) {
    filteredMs = filters.openOnly ? group->totalMs - group->invoicedMs : group->totalMs;
    entryCount = static_cast<std::int64_t>(matching.size());
  } else {
    for (auto it = span.first; it != span.last; ++it, ++entryCount)
      filteredMs += state.entries[it->second].durationMs;
  }

  const RecordLookup lookup(state);
  const bool timerRunning = state.activeTimer.has_value();
  const bool timerOnProject = timerRunning && state.activeTimer->projectId == project->id;
  const bool collapse = state.settings.collapseRepeatedNotes;
  std::optional<EntryRow> previous;
  if (timerOnProject && timerPasses(*state.activeTimer, filters, range)) {
    EntryRow live = liveRow(lookup, i18n, *state.activeTimer, now);
    Json json = rowJson(live, false);
    addDecisions(json, live, timerRunning, false);
    view["rows"].push_back(std::move(json));
    previous = std::move(live);
  }
  const auto wantedRows = std::clamp<std::int64_t>(limit, 0, entryCount);
  auto at = std::make_reverse_iterator(span.last);
  for (std::int64_t i = 0; i < wantedRows; ++i, ++at) {
    EntryRow row = entryRow(lookup, i18n, state.entries[at->second]);
    // An empty note never collapses, and a note never collapses into the live row's.
    const bool same =
        collapse && !row.note.empty() && previous && !previous->live && previous->note == row.note;
    Json json = rowJson(row, same);
    addDecisions(json, row, timerRunning, state.settings.showCalendarJump);
    view["rows"].push_back(std::move(json));
    previous = std::move(row);
  }

  view["summary"] =
      Json{{"filteredMs", filteredMs},
           {"projectTotalMs", entries ? entries->totalMs : 0},
           {"entryCount", entryCount},
           {"timerStartedAt", timerOnProject ? Json(state.activeTimer->startedAt) : Json(nullptr)}};
  if (!view["rows"].empty())
    view["empty"] = nullptr;
  else if (!entries)
    view["empty"] = emptyState("evaluation.emptyProject", std::nullopt);
  else if (filters.openOnly && group && !spanOf(group->byStart, range).empty())
    view["empty"] = emptyState("evaluation.emptyOpen", "showAll");
  else
    view["empty"] =
        emptyState("evaluation.emptySelection",
                   anyFilterSet(filters) ? std::optional<std::string_view>("resetFilters") : std::nullopt);
  return view;
}

} // namespace tallyhour
