#pragma once

#include "core/plugins/manifest.hpp"
#include "core/plugins/plugin_api.hpp"
#include "plugins/consistency-check/check_runs.hpp"
#include "plugins/consistency-check/check_settings.hpp"

#include <string>
#include <string_view>
#include <vector>

// The data quality plugin as the shell registers it: its panel, the start-up warning and the command
// that answers the counts.
namespace tallyhour::consistency_check {

inline constexpr std::string_view pluginId = "tallyhour.consistency-check";

PluginManifest consistencyCheckPlugin();

// The plugin's settings as stored, normalised.
CheckSettings readSettings(const WorkspaceState& state);
[[nodiscard]] Result<void> storeSettings(PluginApi& api, const CheckSettings& settings);

// What the panel's commands keep while the registry lives: the runs and the last dismissal, which
// "Undo" takes back.
struct PanelMemory {
  CheckRuns runs;
  std::vector<std::string> lastDismissed;
};

} // namespace tallyhour::consistency_check
