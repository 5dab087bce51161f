#pragma once

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "core/plugins/plugin_api.hpp"
#include "core/plugins/plugin_cache.hpp"
#include "core/storage/settings_store.hpp"
#include "core/store/store.hpp"

#include <cstdint>
#include <functional>
#include <string_view>

// The bridge commands a plugin declares in its own plugins/<folder>/commands.json. The generator
// declares one `handle(PluginCommandContext&, const Command&)` per command in the plugin's
// namespace; the plugin defines them, and the application calls them through the bridge while the
// plugin is on.
namespace tallyhour {

class PluginRegistry;

// What a plugin's command works with, made by the application for one call.
struct PluginCommandContext {
  // The plugin's own Plugin API: its data and settings, and the store's operations.
  PluginApi& api;
  // What the plugin keeps between its commands.
  PluginCache& cache;
  const WorkspaceStore& store;
  const I18n& i18n;
  const Clock& clock;
  // Grows with every change of the workspace and of the language.
  std::int64_t revision = 0;
  // The persistent settings store, for the views' remembered preferences.
  std::function<Result<KeyValueStore*>()> settings;

  const WorkspaceState& state() const { return store.state(); }
};

// The plugin's API and cache for one of its commands.
struct PluginCommandTarget {
  PluginApi& api;
  PluginCache& cache;
};

// Refused with `pluginDisabled` while the plugin is off, not part of this workspace's type, or not
// registered at all.
[[nodiscard]] Result<PluginCommandTarget> pluginCommandTarget(PluginRegistry& registry,
                                                              std::string_view pluginId);

} // namespace tallyhour
