/*
 * Handlers for the main view's queries and for editing projects, activities, customers, the
 * company and the settings. Each query builds its view from the store, the workspace type, the
 * plugins or the translations, and always succeeds. Each command calls one method of the store or
 * the app context and passes its Result through reply: a refusal goes back as is, and a value
 * becomes JSON through asJson or a small converter. The language is parsed here, before the
 * context sees it.
 */
#include "core/model/serialise.hpp"
#include "core/tags/tag_filter_source.hpp"
#include "core/views/activity_draft_view.hpp"
#include "core/views/activity_list_view.hpp"
#include "core/views/master_data_views.hpp"
#include "core/views/project_draft_view.hpp"
#include "core/views/settings_draft_view.hpp"
#include "core/views/settings_search_view.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {

Reply handle(AppContext& app, const c::QueryMainView& command)
{
  // An absent projectLimit falls back to projectRowsPage. The plugins' active tag filter is handed
  // in with it.
  return Reply::success(mainView(app.store(), app.workspaceType(),
                                 command.projectLimit.value_or(projectRowsPage),
                                 activeTagFilter(app.plugins())));
}

Reply handle(AppContext& app, const c::QueryCustomers&)
{
  return Reply::success(customersView(app.store()));
}

Reply handle(AppContext& app, const c::QuerySettingsView&)
{
  return Reply::success(settingsView(app.store(), app.workspaceType()));
}

Reply handle(AppContext& app, const c::QueryProjectActivities& command)
{
  return Reply::success(
      projectActivityListView(app.store(), app.workspaceType(), command.projectId, command.includeArchived));
}

Reply handle(AppContext& app, const c::QuerySettingsSearch& command)
{
  // The search runs over the settings sections that the plugins report, in the current language,
  // for this workspace type.
  return Reply::success(settingsSearchView(app.workspaceType(), app.plugins().getSettingsSections(),
                                           app.i18n(), command.query));
}

Reply handle(AppContext& app, const c::QuerySettingsDraft& command)
{
  // The draft view works from the unsaved company, settings and customer values the page sends,
  // with the store alongside them.
  return Reply::success(settingsDraftView(app.store(), command.company, command.settings, command.customer));
}

Reply handle(AppContext&, const c::QueryProjectDraft& command)
{
  // Needs nothing of the workspace: the project draft is built from the sent changes alone.
  return Reply::success(projectDraftView(command.changes));
}

Reply handle(AppContext& app, const c::QueryActivityDraft& command)
{
  return Reply::success(activityDraftView(app.store(), command.projectId, command.activityId, command.draft));
}

Reply handle(AppContext& app, const c::CoreSetLanguage& command)
{
  // Text that is no known language is refused with invalidLanguage and the text that was sent. So
  // setLanguage only ever receives a parsed value.
  const auto language = parseLanguage(command.language);
  if (!language)
    return refusal(Error{"invalidLanguage", "", {{"language", command.language}}});
  return reply(app.setLanguage(*language));
}

Reply handle(AppContext& app, const c::CoreSetTheme& command)
{
  return reply(app.setTheme(command.theme));
}

Reply handle(AppContext& app, const c::CoreAddProject& command)
{
  return reply(app.store().addProject(command.name), asJson);
}

Reply handle(AppContext& app, const c::CoreCloneProject& command)
{
  return reply(app.store().cloneProject(command.projectId), asJson);
}

Reply handle(AppContext& app, const c::CoreUpdateProject& command)
{
  return reply(app.store().updateProject(command.projectId, command.changes), asJson);
}

Reply handle(AppContext& app, const c::CoreMoveProject& command)
{
  // A move answers with the whole project list in its new order, each project as its JSON, not
  // just the moved project.
  return reply(app.store().moveProject(command.projectId, command.beforeProjectId),
               [](const std::vector<Project>& list) {
                 Json projects = Json::array();
                 for (const auto& project : list)
                   projects.push_back(toJson(project));
                 return projects;
               });
}

Reply handle(AppContext& app, const c::CoreSelectProject& command)
{
  return reply(app.store().selectProject(command.projectId));
}

Reply handle(AppContext& app, const c::CoreDeleteProject& command)
{
  return reply(app.store().deleteProject(command.projectId));
}

Reply handle(AppContext& app, const c::CoreSetActivityScope& command)
{
  // The scope that was set goes back as its name, a JSON string.
  return reply(app.store().setActivityScope(command.scope),
               [](ActivityScope scope) { return Json(name(scope)); });
}

Reply handle(AppContext& app, const c::CoreAddActivity& command)
{
  // A missing hourly rate is passed to the store as JSON null.
  return reply(app.store().addActivity(command.projectId, command.name, command.billable,
                                       command.hourlyRate.value_or(nullptr)),
               asJson);
}

Reply handle(AppContext& app, const c::CoreUpdateActivity& command)
{
  return reply(app.store().updateActivity(command.activityId, command.changes), asJson);
}

Reply handle(AppContext& app, const c::CoreArchiveActivity& command)
{
  return reply(app.store().archiveActivity(command.activityId), asJson);
}

Reply handle(AppContext& app, const c::CoreDeleteActivity& command)
{
  return reply(app.store().deleteActivity(command.activityId));
}

Reply handle(AppContext& app, const c::CoreRemoveUnusedProjectActivities&)
{
  // Answers with the number of activities removed. When there are none, that number is 0.
  return reply(app.store().removeUnusedProjectActivities(), [](int removed) { return Json(removed); });
}

Reply handle(AppContext& app, const c::CoreAddCustomer& command)
{
  // Missing address, email or number become empty strings, so the new customer always has all four
  // fields.
  return reply(app.store().addCustomer({command.name, command.address.value_or(""),
                                        command.email.value_or(""), command.number.value_or("")}),
               asJson);
}

Reply handle(AppContext& app, const c::CoreUpdateCustomer& command)
{
  return reply(app.store().updateCustomer(command.customerId, command.changes), asJson);
}

Reply handle(AppContext& app, const c::CoreDeleteCustomer& command)
{
  return reply(app.store().deleteCustomer(command.customerId));
}

Reply handle(AppContext& app, const c::CoreSaveCompany& command)
{
  return reply(app.store().saveCompany(command.changes), asJson);
}

Reply handle(AppContext& app, const c::CoreSaveSettings& command)
{
  // saveSettings returns the settings themselves and no Result, so this command always answers
  // with success.
  return Reply::success(toJson(app.store().saveSettings(command.changes)));
}

} // namespace tallyhour::shell
