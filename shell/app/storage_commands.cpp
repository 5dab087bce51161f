#include "core/onboarding/onboarding.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {
namespace {

// Start-up refusals carry what the start-up screens show: the unreadable key and its raw text
// for the corrupt-data card.
Reply startRefusal(const Error& error)
{
  Json value{{"code", error.code}, {"message", error.message}};
  for (const char* detail : {"key", "raw"}) {
    if (const auto found = error.details.find(detail); found != error.details.end())
      value[detail] = found->second;
  }
  return Reply::failure(std::move(value));
}

} // namespace

Reply handle(AppContext& app, const c::StorageInitialise& command)
{
  auto started = app.start(command.limited ? StartMode::limited : StartMode::normal);
  if (!started)
    return startRefusal(started.error());
  return Reply::success(
      Json{{"mode", started->status.mode == StorageMode::fallback ? "fallback" : "database"},
           {"degraded", started->status.degraded},
           {"migrated", started->migrated},
           {"revision", started->status.revision}});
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
