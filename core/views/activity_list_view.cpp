/*
 * Builds the rows of a project's activity list and of the global list, each with what the user may
 * do on it. Both views gather their activities and describe the list in a ListKind. listView then
 * sets edit, archive, reactivate and makeDefault per row from the master-data capability and the
 * row's managed and archived flags.
 */
#include "core/views/activity_list_view.hpp"

#include "core/activities/activity_rules.hpp"
#include "core/model/serialise.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

// What differs between the two lists: whether adding is allowed, whether rows may become the
// default, and which id, if any, is shown as the default.
struct ListKind {
  bool canAdd;
  bool ofProject; // only in a project's list a row can become the default
  std::optional<std::string> defaultId;
};

Json listView(const std::vector<Activity>& activities, bool ownsMasterData, const ListKind& kind)
{
  Json rows = Json::array();
  for (const auto& activity : activities) {
    // Activities of a team catalog change only through the catalog.
    const bool editable = ownsMasterData && !activity.managed;
    // isDefault compares the optional id with the row's id, so with no defaultId no row is marked.
    rows.push_back(Json{{"activity", toJson(activity)},
                        {"isDefault", kind.defaultId == activity.id},
                        {"can",
                         {{"edit", editable},
                          {"archive", editable && !activity.archived},
                          {"reactivate", editable && activity.archived},
                          {"makeDefault", kind.ofProject && editable && !activity.archived}}}});
  }
  return Json{{"rows", std::move(rows)}, {"canAdd", kind.canAdd}, {"nameMaxLength", activityNameMaxLength}};
}

} // namespace

Json projectActivityListView(const WorkspaceStore& store, WorkspaceType type, std::string_view projectId,
                             bool includeArchived)
{
  const Project* project = store.findProject(projectId);
  const auto offered = store.getProjectActivities(projectId, includeArchived);
  const bool ownsMasterData = hasCapability(type, "ownMasterData");
  return listView(
      offered, ownsMasterData,
      {.canAdd = ownsMasterData && project != nullptr,
       .ofProject = true,
       .defaultId = effectiveDefaultActivity(offered, project ? project->defaultActivityId : std::nullopt)});
}

Json globalActivityListView(const WorkspaceStore& store, WorkspaceType type)
{
  std::vector<Activity> global;
  for (const auto& activity : store.state().activities) {
    if (!activity.projectId)
      global.push_back(activity);
  }
  const bool ownsMasterData = hasCapability(type, "ownMasterData");
  // Without a project the store adds an activity only where every new activity is global.
  return listView(global, ownsMasterData,
                  {.canAdd = ownsMasterData && addsGlobalActivities(store.state().activityScope),
                   .ofProject = false,
                   .defaultId = {}});
}

} // namespace tallyhour
