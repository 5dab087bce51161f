#pragma once

#include "core/model/normalise.hpp"
#include "core/storage/settings_store.hpp"
#include "core/workspaces/workspace_registry.hpp"

#include <optional>
#include <string>

namespace tallyhour {

// The settings-store key that holds a workspace's state in degraded mode.
std::string settingsStateKey(const WorkspaceEntry& workspace);

struct SettingsState {
  NormalisedWorkspace loaded;      // a fresh default state when nothing was stored
  std::optional<std::string> text; // the stored text, when some key held one
};

// Every key of the settings store that holds workspace data as plain text: the states and registry
// of degraded mode, the legacy states and whatever was set aside from any of them.
[[nodiscard]] Result<std::vector<std::string>> plainStateKeys(KeyValueStore& settings);

// Reads a workspace's state from the settings store: its own key, and for the default workspace
// then the legacy keys in order; a state found under a legacy key is copied to the current key at
// once. Text that is not JSON fails with storedDataCorruptError naming the key it came from; a
// store that cannot be read fails with its error (a fresh state there would later overwrite data
// that is merely out of reach).
[[nodiscard]] Result<SettingsState>
readSettingsState(KeyValueStore& settings, const WorkspaceEntry& workspace, const NormaliseContext& context);

} // namespace tallyhour
