#pragma once

#include "core/plugins/registry.hpp"

namespace tallyhour {

// Settings › Plugins: every available plugin with its switch, the outcome of its availability check
// (run now) and whether it can be switched on, and the diagnostics of the session.
Json pluginSettingsView(PluginRegistry& registry);

// The plugins the first-run wizard offers: the available ones that need no availability check, with
// their current switch.
Json onboardingPlugins(const PluginRegistry& registry);

// What the main view shows of the plugins: the registered plugins, the visible header actions (their
// live state read now), the panels, the settings sections, the actions of the entry panel and of
// calendar days, the header widgets, the live-help entries, the workspace home (or null), and
// whether the header actions sit in one menu.
Json pluginContributions(PluginRegistry& registry);

} // namespace tallyhour
