/*
 * Builds the JSON the user interface reads about plugins by reshaping lists taken from a
 * `PluginRegistry`. The three views are the settings list, the first-run offer and the main-view
 * contributions. The settings view also attaches availability results and the session's
 * diagnostics. `pluginSettingsView` and `pluginContributions` can run plugin code through the
 * registry (availability checks, header-action states, live help), so they take a non-const
 * registry.
 */
#include "core/plugins/plugins_view.hpp"

namespace tallyhour {

Json pluginSettingsView(PluginRegistry& registry)
{
  Json plugins = registry.getPlugins();
  for (Json& plugin : plugins) {
    const std::string id = plugin.at("id").get<std::string>();
    // `checksAvailability` is an internal flag from `getPlugins`: it is read here to decide
    // whether to run the check, then erased so it never reaches the view.
    const bool checks = plugin.at("checksAvailability").get<bool>();
    plugin.erase("checksAvailability");
    // Plugins without a check get a default-constructed `PluginAvailability` instead of running
    // any plugin code.
    const PluginAvailability availability = checks ? registry.checkAvailability(id) : PluginAvailability{};
    plugin["availability"] = {{"available", availability.available},
                              {"message", availability.message},
                              {"hint", availability.hint},
                              {"guide", availability.guide}};
    // An enabled plugin can always be operated (so it can be switched off); a disabled one only
    // when the check reported it available.
    plugin["canEnable"] = plugin.at("enabled").get<bool>() || availability.available;
  }
  Json diagnostics = Json::array();
  for (const PluginDiagnostic& diagnostic : registry.getDiagnostics()) {
    diagnostics.push_back({{"pluginId", diagnostic.pluginId},
                           {"message", diagnostic.message},
                           {"cause", diagnostic.cause},
                           {"at", diagnostic.at}});
  }
  return {{"plugins", std::move(plugins)}, {"diagnostics", std::move(diagnostics)}};
}

Json onboardingPlugins(const PluginRegistry& registry)
{
  Json offered = Json::array();
  // The loop moves entries out of the temporary list from `getPlugins`, which the range-for keeps
  // alive for the whole loop.
  for (Json& plugin : registry.getPlugins()) {
    // Plugins that need an availability check are left out of the wizard, so it never has to run
    // one.
    if (plugin.at("checksAvailability").get<bool>())
      continue;
    plugin.erase("checksAvailability");
    // The version is dropped along with the internal flag; the remaining fields, including
    // `enabled`, pass through as the registry built them.
    plugin.erase("version");
    offered.push_back(std::move(plugin));
  }
  return offered;
}

Json pluginContributions(PluginRegistry& registry)
{
  // `getHeaderActions` and `getHelp` may call plugin code, so the header state and live texts are
  // read at the moment this is built.
  Json contributions{{"plugins", registry.listAllPlugins()},
                     {"headerActions", registry.getHeaderActions()},
                     {"panels", registry.getPanels()},
                     {"settingsSections", registry.getSettingsSections()},
                     {"entryPanelActions", registry.getEntryPanelActions()},
                     {"calendarDayActions", registry.getCalendarDayActions()},
                     {"headerWidgets", registry.getHeaderWidgets()},
                     {"help", registry.getHelp()},
                     {"workspaceHome", registry.getWorkspaceHome()},
                     {"headerActionsCollapsed", registry.store().state().settings.headerActionsCollapsed}};
  // Only while a plugin tags entries: the entry lists then draw their tag buttons.
  if (Json tagging = registry.getEntryTagging(); !tagging.is_null())
    contributions["entryTagging"] = std::move(tagging);
  return contributions;
}

} // namespace tallyhour
