#include "shell/app/handlers.hpp"

namespace tallyhour::shell {

Reply handle(AppContext& app, const c::DialogChooseFolder& command)
{
  std::string title;
  if (command.options.is_object()) {
    const auto found = command.options.find("title");
    if (found != command.options.end() && found->is_string())
      title = found->get<std::string>();
  }
  const auto folder = app.window().chooseFolder(title);
  return Reply::success(folder ? Json(*folder) : Json(nullptr));
}

Reply handle(AppContext& app, const c::WindowIsFullscreen&)
{
  return Reply::success(app.window().isFullscreen());
}

Reply handle(AppContext& app, const c::WindowSetFullscreen& command)
{
  app.window().setFullscreen(command.fullscreen);
  return Reply::success();
}

Reply handle(AppContext& app, const c::WindowClose&)
{
  app.window().close();
  return Reply::success();
}

Reply handle(AppContext& app, const c::AppReady&)
{
  app.window().ready();
  app.emitPluginHook("app:ready", Json::object());
  return Reply::success();
}

} // namespace tallyhour::shell
