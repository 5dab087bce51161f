/*
 * Handles the page's window commands: native folder and file choosers, fullscreen, closing, and
 * the ready signal. Dialog options are read leniently from the page's JSON: a missing or mistyped
 * member falls back to empty instead of being refused.
 */
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {

namespace {

// A text member of the dialog's options, "" when missing.
std::string optionText(const Json& options, std::string_view key)
{
  // Anything other than an object gives "", as does a member that is missing or not a string.
  if (!options.is_object())
    return {};
  const auto found = options.find(key);
  return found != options.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The texts of a list member of the dialog's options; other values are left out.
std::vector<std::string> optionTexts(const Json& options, std::string_view key)
{
  std::vector<std::string> texts;
  const auto found = options.is_object() ? options.find(key) : options.end();
  // Non-string and empty entries are dropped, so ["*.csv", 3, ""] becomes ["*.csv"].
  if (found == options.end() || !found->is_array())
    return texts;
  for (const Json& text : *found) {
    if (text.is_string() && !text.get_ref<const std::string&>().empty())
      texts.push_back(text.get<std::string>());
  }
  return texts;
}

// `filters`: [{name, patterns, mimeTypes}]; a filter that names no pattern or type is dropped.
std::vector<FileFilter> fileFilters(const Json& options)
{
  std::vector<FileFilter> filters;
  const auto found = options.is_object() ? options.find("filters") : options.end();
  if (found == options.end() || !found->is_array())
    return filters;
  for (const Json& filter : *found) {
    FileFilter read{optionText(filter, "name"), optionTexts(filter, "patterns"),
                    optionTexts(filter, "mimeTypes")};
    // A filter such as {"name": "CSV"} with no patterns or types is dropped; a missing name is
    // kept as "".
    if (!read.patterns.empty() || !read.mimeTypes.empty())
      filters.push_back(std::move(read));
  }
  return filters;
}

} // namespace

Reply handle(AppContext& app, const c::DialogChooseFolder& command)
{
  const auto folder = app.window().chooseFolder(optionText(command.options, "title"));
  // The reply is the chosen path, or null when nothing was chosen.
  return Reply::success(folder ? Json(*folder) : Json(nullptr));
}

Reply handle(AppContext& app, const c::DialogChooseFile& command)
{
  const auto file =
      app.window().chooseFile(optionText(command.options, "title"), fileFilters(command.options));
  return Reply::success(file ? Json(*file) : Json(nullptr));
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
  // The window is told first, and only then is the plugins' `app:ready` hook emitted.
  app.window().ready();
  app.emitPluginHook("app:ready", Json::object());
  return Reply::success();
}

} // namespace tallyhour::shell
