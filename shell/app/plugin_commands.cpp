/*
 * Bridge handlers that hand plugin commands to the app's plugin registry. Two queries build the
 * settings list and the contributions, while switching and header actions return the registry's
 * result. Flush and compose notices always succeed. QueryPluginLink parses a deep-link fragment
 * and names the handler registered for its key.
 */
#include "core/plugins/deep_link.hpp"
#include "core/plugins/plugins_view.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {

Reply handle(AppContext& app, const c::QueryPluginSettings&)
{
  return Reply::success(pluginSettingsView(app.plugins()));
}

Reply handle(AppContext& app, const c::QueryPluginContributions&)
{
  return Reply::success(pluginContributions(app.plugins()));
}

Reply handle(AppContext& app, const c::CoreSwitchPlugin& command)
{
  return reply(app.plugins().switchPlugin(command.pluginId, command.enabled),
               [](const std::string& notice) { return Json(notice); });
}

Reply handle(AppContext& app, const c::CoreRunPluginAction& command)
{
  return reply(app.plugins().clickHeaderAction(command.pluginId, command.actionId));
}

Reply handle(AppContext& app, const c::CorePluginUiFlushed& command)
{
  app.uiFlushed(command.id);
  return Reply::success();
}

Reply handle(AppContext& app, const c::CoreAbandonCompose& command)
{
  app.plugins().abandonCompose(command.composeId);
  return Reply::success();
}

Reply handle(AppContext& app, const c::QueryPluginLink& command)
{
  const auto link = parseDeepLink(command.fragment);
  // A fragment that is not a link is answered with null as a success, not a refusal.
  if (!link)
    return Reply::success(nullptr);
  return Reply::success(Json{
      {"key", link->key}, {"value", link->value}, {"handler", app.plugins().findLinkHandler(link->key)}});
}

} // namespace tallyhour::shell
