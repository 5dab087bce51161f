/*
 * Handles start-up and onboarding commands: starting storage in normal or limited mode, discarding
 * corrupt data, and showing, checking, completing or skipping the onboarding wizard. Start-up
 * failures are passed on as refusals, and corrupt storage also gets a file name for downloading
 * its raw data. The onboarding handlers read the plugins offered for onboarding from the app's
 * plugins.
 */
#include "core/backup/backup_names.hpp"
#include "core/onboarding/onboarding.hpp"
#include "core/plugins/plugins_view.hpp"
#include "shell/app/handlers.hpp"

#include <string>
#include <vector>

namespace tallyhour::shell {

Reply handle(AppContext& app, const c::StorageInitialise& command)
{
  // A refusal carries what the start-up screens show, e.g. the unreadable key and its raw text
  // for the corrupt-data card.
  auto started = app.start(command.limited ? StartMode::limited : StartMode::normal);
  // Only `storage-corrupt` is enriched; every other start-up failure is passed on unchanged.
  if (!started) {
    Error error = started.error();
    if (error.code == "storage-corrupt")
      error.details["fileName"] = rawDataDownloadName(error.details["key"], app.clock().now());
    return refusal(error);
  }
  using Mode = replies::StartResult::Mode;
  // Every mode other than fallback is reported to the page as database.
  return Reply::success(toJson(replies::StartResult{
      .mode = started->status.mode == StorageMode::fallback ? Mode::fallback : Mode::database,
      .degraded = started->status.degraded,
      .migrated = started->migrated,
      .revision = started->status.revision}));
}

Reply handle(AppContext& app, const c::StorageDiscardCorrupt& command)
{
  // The page says whether the raw data was saved before discarding, and that choice is passed on.
  auto discarded = app.discardCorrupt(command.rawSaved ? Storage::RawSaved::yes : Storage::RawSaved::no);
  if (!discarded)
    return refusal(discarded.error());
  return Reply::success();
}

Reply handle(AppContext& app, const c::QueryOnboarding&)
{
  // Without plugins to offer the wizard goes without its plugin step.
  return Reply::success(onboardingView(app.store().state(), onboardingPlugins(app.plugins())));
}

Reply handle(AppContext&, const c::QueryOnboardingDraft& command)
{
  return Reply::success(toJson(replies::OnboardingDraft{.problem = onboardingProblem(command.company)}));
}

Reply handle(AppContext& app, const c::CoreCompleteOnboarding& command)
{
  // Collects the ids of the plugins offered in the wizard and passes them to completeOnboarding
  // together with the plugins the user picked.
  std::vector<std::string> offered;
  for (const Json& plugin : onboardingPlugins(app.plugins()))
    offered.push_back(plugin.at("id").get<std::string>());
  auto done = completeOnboarding(app.store(), command.company, command.plugins, offered);
  // A refused completion, for example over the company field, is passed on to the page.
  if (!done)
    return refusal(done.error());
  return Reply::success();
}

Reply handle(AppContext& app, const c::CoreSkipOnboarding&)
{
  skipOnboarding(app.store());
  return Reply::success();
}

} // namespace tallyhour::shell
