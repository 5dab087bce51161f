/*
 * Routes the draft editor's and the settings section's commands to the review, view and settings
 * functions, passing each the plugin API and the command's fields. Commands that only act return
 * null Json, and the undo command returns what runUndo gives.
 */
#include "plugins/git-activity/commands.generated.hpp"
#include "plugins/git-activity/git_review.hpp"
#include "plugins/git-activity/git_views.hpp"

#include <random>

// The draft editor's and the settings section's commands, declared in commands.json beside this file.
namespace tallyhour::git_activity {
namespace {

// Random ids for new repositories, seeded once per registry.
struct IdSource {
  // The engine is seeded from std::random_device when the IdSource is made. It is then kept in the
  // context's cache, so later commands continue one random sequence.
  std::mt19937_64 random{std::random_device{}()};
};

} // namespace

Result<Json> commands::handle(PluginCommandContext& context, const QueryGitDraft& command)
{
  return draftEditorView(context.api, command.draftId);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreGitSaveDraft& command)
{
  TRY(saveDraftForm(context.api, command.draftId, command.form, command.approve));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreGitRejectDraft& command)
{
  // Rejecting a draft is the decision false, made with a notice.
  TRY(decideWithNotice(context.api, command.draftId, false));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreGitUndo& command)
{
  return Json(TRY(runUndo(context.api, command.token)));
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryGitSettings&)
{
  return settingsView(context.api);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryGitSettingsForm& command)
{
  return settingsFormView(context.api, command.form);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryGitNewRepositories& command)
{
  // addRepositories and saveSettingsForm both draw from the same cached engine, by reference.
  return addRepositories(context.api, command.form, command.paths, context.cache.get<IdSource>().random);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreGitSaveSettings& command)
{
  return saveSettingsForm(context.api, command.form, context.cache.get<IdSource>().random);
}

} // namespace tallyhour::git_activity
