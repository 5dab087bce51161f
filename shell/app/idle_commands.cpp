// The idle reminder of the main view, fed by the page's presses and visibility, and the clock that
// end-to-end tests set.

#include "core/model/serialise.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {
namespace {

Json nudgeJson(AppContext& app)
{
  const auto& nudge = app.idleReminder().nudge();
  if (!nudge)
    return nullptr;
  return Json{{"gapStartedAt", nudge->gapStartedAt},
              {"returnedAt", nudge->returnedAt},
              {"gapMs", nudge->gapMs},
              {"timerStartedAt", nudge->timerStartedAt},
              {"message", idleBannerText(app.i18n(), *nudge)}};
}

// The nudge the banner's actions answer; refused when none shows any more (the timer stopped
// meanwhile, in this window or another).
[[nodiscard]] Result<IdleNudge> shownNudge(AppContext& app)
{
  const auto& nudge = app.idleReminder().nudge();
  if (!nudge)
    return fail("noIdleNudge", "No idle reminder is shown");
  return *nudge;
}

} // namespace

Reply handle(AppContext& app, const c::IdleActivity&)
{
  app.idleReminder().recordPress(app.clock().now(), app.store().state().activeTimer);
  return Reply::success(nudgeJson(app));
}

Reply handle(AppContext& app, const c::IdleVisible& command)
{
  if (command.visible)
    app.idleReminder().becameVisible(app.clock().now(), false, app.store().state().activeTimer);
  return Reply::success(nudgeJson(app));
}

Reply handle(AppContext& app, const c::IdleKeepRunning&)
{
  app.idleReminder().dismiss();
  return Reply::success();
}

Reply handle(AppContext& app, const c::IdleStopNow&)
{
  const auto nudge = shownNudge(app);
  if (!nudge)
    return refusal(nudge.error());
  return reply(stopAtIdleStart(app.store(), *nudge), asJson);
}

Reply handle(AppContext& app, const c::IdleSubtractBreak&)
{
  const auto nudge = shownNudge(app);
  if (!nudge)
    return refusal(nudge.error());
  return reply(subtractIdleBreak(app.store(), *nudge),
               [](const BreakSubtracted& done) { return toJson(done.timer); });
}

Reply handle(AppContext& app, const c::AutomationSetNow& command)
{
  return reply(app.setAutomationNow(command.now));
}

} // namespace tallyhour::shell
