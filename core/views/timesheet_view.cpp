/*
 * Builds the JSON the timesheet dialog reads: its filter bar, one page of matching rows, and the
 * entry ids a selection covers. timesheetFilterView needs only the store's records and the raw
 * filter. readTimesheetFilter resolves that filter against a RecordLookup, and the choice lists
 * are then built for the project it kept. timesheetRows and timesheetSelectable both walk a
 * TimesheetResult, whose match.positions index into that result's own state.entries in list order.
 * A position therefore means something only against the state it came with.
 */
#include "core/views/timesheet_view.hpp"

#include "core/base/text.hpp"
#include "core/views/filter_choices.hpp"

#include <algorithm>
#include <vector>

namespace tallyhour {
namespace {

// Each value is the enum name, and each label's text key is built from that same name, so the bar
// shows the choices in the order written here.
Json periodChoices(const I18n& i18n)
{
  Json list = Json::array();
  for (const PeriodKind kind :
       {PeriodKind::today, PeriodKind::week, PeriodKind::month, PeriodKind::all, PeriodKind::custom})
    list.push_back(valueChoice(name(kind), i18n.t("timesheet.period." + std::string(name(kind)))));
  return list;
}

Json statusChoices(const I18n& i18n)
{
  Json list = Json::array();
  for (const EntryStatus status : {EntryStatus::all, EntryStatus::open, EntryStatus::invoiced})
    list.push_back(valueChoice(name(status), i18n.t("timesheet.status." + std::string(name(status)))));
  return list;
}

// The activities of the chosen project and the global ones; without a chosen project every activity,
// labelled with its project. Archived ones come last and say so.
Json activityChoices(const RecordLookup& lookup, const I18n& i18n, const std::string& projectId)
{
  // Collects pointers into the state's activities, so the lookup's state must outlive the loop
  // below.
  std::vector<const Activity*> offered;
  for (const Activity& activity : lookup.state().activities) {
    if (offersActivity(activity, projectId))
      offered.push_back(&activity);
  }
  // Sorting by name first and then partitioning stably keeps name order inside both the active and
  // the archived group; a plain std::partition would scramble it.
  sortByName(offered, i18n.language());
  std::stable_partition(offered.begin(), offered.end(),
                        [](const Activity* activity) { return !activity->archived; });
  // The two fixed choices always lead, even when no activity is offered.
  Json list = Json::array({valueChoice("all", i18n.t("timesheet.allActivities")),
                           valueChoice("none", i18n.t("timesheet.noActivity"))});
  for (const Activity* activity : offered) {
    std::string label = activity->name.empty() ? i18n.t("names.unnamedActivity") : activity->name;
    const Project* project = activity->projectId ? lookup.project(*activity->projectId) : nullptr;
    // Only under the "all" project is an activity's project named; global activities have no
    // project and keep their bare label.
    if (projectId == "all" && project)
      label = i18n.t("timesheet.activityOfProject", {{"activity", label}, {"project", project->name}});
    // The archived wrapping comes last, so it also wraps the project label added above.
    if (activity->archived)
      label = i18n.t("timesheet.archivedChoice", {{"name", label}});
    Json item = valueChoice(activity->id, std::move(label));
    // The flag lets the page treat archived choices apart without reading the label.
    item["archived"] = activity->archived;
    list.push_back(std::move(item));
  }
  return list;
}

// The batch bar: the projects an entry can move to, and the activities it can get: those of the
// chosen project, or without one the global ones (when the workspace's scope has global activities).
Json batchChoices(const WorkspaceStore& store, const I18n& i18n, std::string_view batchProjectId)
{
  const WorkspaceState& state = store.state();
  Json projects = Json::array();
  for (const Project* project : sortedProjects(state, i18n, false))
    projects.push_back(valueChoice(project->id, project->name));
  // The empty value stands for no activity and is always the first choice.
  Json activities = Json::array({valueChoice("", i18n.t("timesheet.noActivity"))});
  // An id that no longer names a project falls to the global branch, as if no project were chosen.
  if (!batchProjectId.empty() && store.findProject(batchProjectId)) {
    for (const Activity& activity : store.getProjectActivities(batchProjectId, false))
      activities.push_back(valueChoice(activity.id, activity.name));
  } else if (state.activityScope != ActivityScope::project) {
    std::vector<const Activity*> global;
    for (const Activity& activity : state.activities) {
      if (!activity.projectId && !activity.archived)
        global.push_back(&activity);
    }
    sortByName(global, i18n.language());
    for (const Activity* activity : global)
      activities.push_back(valueChoice(activity->id, activity->name));
  }
  return Json{{"projects", std::move(projects)}, {"activities", std::move(activities)}};
}

// "Reset": this month, everything else all, an empty search; the custom days start as the first of
// the month and today.
Json resetFilter(Time now)
{
  // On the 17th of a month, `from` is the 1st of that month and `to` is the 17th, both in the
  // local calendar.
  const LocalDate today = localDateOf(now);
  Json reset = toJson(TimesheetFilter{});
  reset["from"] = dateText(LocalDate{today.year, today.month, 1});
  reset["to"] = dateText(today);
  return reset;
}

} // namespace

Json timesheetFilterView(const WorkspaceStore& store, const I18n& i18n, Time now, const Json& filter,
                         std::string_view batchProjectId)
{
  const WorkspaceState& state = store.state();
  const RecordLookup lookup(state);
  const TimesheetFilter applied = readTimesheetFilter(lookup, filter, now);
  Json applies = toJson(applied);
  // When the period is not custom, the custom day fields take the reset days, so switching to
  // custom starts from this month rather than from stale days.
  if (!applied.custom) {
    const Json reset = resetFilter(now);
    applies["from"] = reset["from"];
    applies["to"] = reset["to"];
  }
  return Json{{"filter", std::move(applies)},
              {"reset", resetFilter(now)},
              {"choices", Json{{"periods", periodChoices(i18n)},
                               {"customers", customerChoices(state, i18n)},
                               {"projects", projectChoices(state, i18n)},
                               {"activities", activityChoices(lookup, i18n, applied.projectId)},
                               {"statuses", statusChoices(i18n)}}},
              {"confirmDelete", state.settings.confirmEntryDelete},
              {"batch", batchChoices(store, i18n, batchProjectId)}};
}

Json timesheetRows(const TimesheetResult& result, TimesheetPage page)
{
  const WorkspaceState& state = result.state;
  const RecordLookup lookup(state);
  const bool timerRunning = state.activeTimer.has_value();
  const std::vector<std::size_t>& positions = result.match.positions;
  const auto total = static_cast<std::int64_t>(positions.size());
  // Offset and limit are clamped into the match list. With 120 matches, offset 100 and limit 50
  // give end 100 + min(50, 20) = 120, so rows 100 to 119. An offset of 500 clamps to 120 and gives
  // no rows, and a negative limit gives none.
  const std::int64_t offset = std::clamp<std::int64_t>(page.offset, 0, total);
  const std::int64_t end = offset + std::clamp<std::int64_t>(page.limit, 0, total - offset);
  Json rows = Json::array();
  for (std::int64_t at = offset; at < end; ++at) {
    const EntryRow row =
        entryRow(lookup, result.i18n, state.entries[positions[static_cast<std::size_t>(at)]]);
    Json json = toJson(row);
    // rowDecisions' keys are merged over the row's own keys, overwriting any that share a name.
    json.update(rowDecisions(row, timerRunning, "timesheet.invoicedLocked"));
    rows.push_back(std::move(json));
  }
  // `empty` stays null whenever some entry matches, even if the offset lies past the last one;
  // otherwise it tells an empty workspace from a filter that excludes everything.
  Json empty = nullptr;
  if (state.entries.empty())
    empty = result.i18n.t("timesheet.emptyWorkspace");
  else if (total == 0)
    empty = result.i18n.t("timesheet.emptyFilter");
  // The reported offset is the clamped one, so the page learns where the rows really start.
  return Json{{"rows", std::move(rows)},         {"offset", offset},          {"total", total},
              {"totalMs", result.match.totalMs}, {"empty", std::move(empty)}, {"timerRunning", timerRunning}};
}

Json timesheetSelectable(const TimesheetResult& result, std::string_view anchorId, std::string_view entryId)
{
  const WorkspaceState& state = result.state;
  const std::vector<std::size_t>& positions = result.match.positions;
  // Gives the index in `positions`, or positions.size() when no match has that id.
  const auto indexOf = [&](std::string_view id) {
    const auto found = std::ranges::find_if(
        positions, [&](std::size_t position) { return state.entries[position].id == id; });
    return static_cast<std::size_t>(found - positions.begin());
  };
  std::size_t from = 0;
  std::size_t to = positions.size();
  // Without `entryId`, the range is every match.
  if (!entryId.empty()) {
    const std::size_t target = indexOf(entryId);
    // A target outside the matches selects nothing.
    if (target == positions.size())
      return Json{{"entryIds", Json::array()}};
    std::size_t anchor = anchorId.empty() ? target : indexOf(anchorId);
    if (anchor == positions.size())
      anchor = target;
    // Taking the min and the max lets the anchor sit on either side. With the anchor at index 7
    // and the target at 3, indices 3 through 7 are walked.
    from = std::min(anchor, target);
    to = std::max(anchor, target) + 1;
  }
  Json ids = Json::array();
  for (std::size_t at = from; at < to; ++at) {
    const TimeEntry& entry = state.entries[positions[at]];
    // Invoiced entries inside the range are skipped, so the list can be shorter than the range.
    if (!entry.invoiced)
      ids.push_back(entry.id);
  }
  return Json{{"entryIds", std::move(ids)}};
}

} // namespace tallyhour
