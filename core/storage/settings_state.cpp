/*
 * Maps workspaces to settings-store keys and loads their stored state text, normalising it into a
 * workspace model. readSettingsState reads the workspace's own key; for the default workspace it
 * then falls back to the legacy keys in order. plainStateKeys gathers every key that holds such
 * plain state, by prefix.
 */
#include "core/storage/settings_state.hpp"

#include "core/base/log.hpp"
#include "core/storage/storage_errors.hpp"
#include "core/storage/storage_keys.hpp"

namespace tallyhour {

std::string settingsStateKey(const WorkspaceEntry& workspace)
{
  // The default workspace uses the bare state key; any other workspace uses the prefix followed by
  // its id.
  if (workspace.isDefault())
    return std::string(storage_keys::state);
  return std::string(storage_keys::workspaceStatePrefix) + workspace.id;
}

[[nodiscard]] Result<std::vector<std::string>> plainStateKeys(KeyValueStore& settings)
{
  // Each prefix also covers the keys made from it: other workspaces' states (`@` + id) and records
  // set aside (`.corrupt-` + time).
  std::vector<std::string_view> prefixes{storage_keys::state, storage_keys::registry};
  prefixes.insert(prefixes.end(), std::begin(storage_keys::legacyStates),
                  std::end(storage_keys::legacyStates));
  std::vector<std::string> found;
  for (const auto prefix : prefixes) {
    auto keys = TRY(settings.keys(prefix));
    found.insert(found.end(), keys.begin(), keys.end());
  }
  return found;
}

[[nodiscard]] Result<SettingsState>
readSettingsState(KeyValueStore& settings, const WorkspaceEntry& workspace, const NormaliseContext& context)
{
  const std::string key = settingsStateKey(workspace);
  std::string foundKey = key;
  auto text = settings.get(key);
  if (!text)
    return std::unexpected(text.error());
  // Legacy keys are tried only when the workspace's own key holds nothing, and a read error at any
  // step fails the whole read.
  if (!*text && workspace.isDefault()) {
    for (const auto legacy : storage_keys::legacyStates) {
      text = settings.get(legacy);
      if (!text)
        return std::unexpected(text.error());
      if (*text) {
        foundKey = legacy;
        break;
      }
    }
  }
  if (!*text)
    return SettingsState{};
  auto loaded = normaliseWorkspaceText(**text, context);
  if (!loaded)
    return std::unexpected(
        storedDataCorruptError(CorruptSource::settings, foundKey, loaded.error().message, std::move(**text)));
  // The copy happens only after normalising succeeds, so a corrupt legacy text never spreads to
  // the current key. A failed copy is only logged, and the loaded state is still returned.
  if (foundKey != key) {
    if (auto copied = settings.set(key, **text); !copied)
      logFailure("A legacy state could not be copied to " + key + ":", copied.error());
  }
  return SettingsState{std::move(*loaded), std::move(*text)};
}

} // namespace tallyhour
