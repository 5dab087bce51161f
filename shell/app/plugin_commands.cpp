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

} // namespace tallyhour::shell
