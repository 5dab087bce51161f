#include "core/onboarding/onboarding.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {

Reply handle(AppContext& app, const c::StorageInitialise& command)
{
  // A refusal carries what the start-up screens show, e.g. the unreadable key and its raw text
  // for the corrupt-data card.
  auto started = app.start(command.limited ? StartMode::limited : StartMode::normal);
  if (!started)
    return refusal(started.error());
  using Mode = replies::StartResult::Mode;
  return Reply::success(toJson(replies::StartResult{
      .mode = started->status.mode == StorageMode::fallback ? Mode::fallback : Mode::database,
      .degraded = started->status.degraded,
      .migrated = started->migrated,
      .revision = started->status.revision}));
}

Reply handle(AppContext& app, const c::StorageDiscardCorrupt& command)
{
  auto discarded = app.discardCorrupt(command.rawSaved ? Storage::RawSaved::yes : Storage::RawSaved::no);
  if (!discarded)
    return refusal(discarded.error());
  return Reply::success();
}

Reply handle(AppContext& app, const c::QueryOnboarding&)
{
  // The wizard offers the registered plugins that need no availability check; none are
  // registered in this build, so the wizard goes without its plugin step.
  return Reply::success(onboardingView(app.store().state(), Json::array()));
}

Reply handle(AppContext& app, const c::CoreCompleteOnboarding& command)
{
  auto done = completeOnboarding(app.store(), command.company, command.plugins, {});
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
