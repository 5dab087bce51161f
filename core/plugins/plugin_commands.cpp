/*
 * Resolves a plugin id to its API and cache for one command, refused with pluginDisabled unless
 * the registry reports the plugin registered, enabled and available.
 */
#include "core/plugins/plugin_commands.hpp"

#include "core/plugins/registry.hpp"

#include <string>

namespace tallyhour {

[[nodiscard]] Result<PluginCommandTarget> pluginCommandTarget(PluginRegistry& registry,
                                                              std::string_view pluginId)
{
  if (!registry.isRegistered(pluginId) || !registry.isEnabled(pluginId) || !registry.isAvailable(pluginId)) {
    // The id after its prefix: `tallyhour.notes` is the notes plugin.
    const auto dot = pluginId.find('.');
    // The id is cut at its first dot, so `a.b.c` gives `b.c`, and an id without a dot stays whole.
    const std::string_view shortName = dot == std::string_view::npos ? pluginId : pluginId.substr(dot + 1);
    return fail("pluginDisabled", "The " + std::string(shortName) + " plugin is turned off");
  }
  auto api = TRY(registry.getPluginApi(pluginId));
  auto cache = TRY(registry.getPluginCache(pluginId));
  return PluginCommandTarget{*api, *cache};
}

} // namespace tallyhour
