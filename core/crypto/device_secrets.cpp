/*
 * Keeps plugin credentials as the `deviceSecrets` member inside each plugin's settings JSON, read
 * and written through the WorkspaceStore so that the plugin's other settings stay as they were.
 * Reading and storing depend on the EncryptedStorage value the caller passes; removal does not.
 * Removal has two paths: one through the store, writing back the settings of each plugin that held
 * secrets, and one working directly on a WorkspaceState before it is stored.
 */
#include "core/crypto/device_secrets.hpp"

#include <string>
#include <utility>
#include <vector>

namespace tallyhour {

[[nodiscard]] Result<Json> readDeviceSecrets(const WorkspaceStore& store, std::string_view pluginId,
                                             EncryptedStorage storage)
{
  auto settings = store.getPluginSettings(pluginId);
  // A store error is returned as it is.
  if (!settings)
    return settings;
  const auto secrets = settings->find(kDeviceSecretsMember);
  // With storage not allowed, secrets that are present are still hidden; a member that is not an
  // object also reads as empty.
  if (storage == EncryptedStorage::NotAllowed || secrets == settings->end() || !secrets->is_object())
    return Json::object();
  return *secrets;
}

[[nodiscard]] Result<void> storeDeviceSecrets(WorkspaceStore& store, std::string_view pluginId,
                                              const Json& secrets, EncryptedStorage storage)
{
  if (storage == EncryptedStorage::NotAllowed) {
    return fail("device-secrets-not-allowed",
                "Device secrets can only be stored while data encryption is active");
  }
  if (!secrets.is_object())
    return fail("invalid-device-secrets", "Device secrets must be an object");
  auto settings = TRY(store.getPluginSettings(pluginId));
  settings[kDeviceSecretsMember] = secrets;
  TRY(store.setPluginSettings(pluginId, std::move(settings)));
  return {};
}

[[nodiscard]] Result<bool> removeDeviceSecrets(WorkspaceStore& store, std::string_view pluginId)
{
  auto settings = TRY(store.getPluginSettings(pluginId));
  // `erase` answers how many members went; zero means nothing is written back.
  if (settings.erase(kDeviceSecretsMember) == 0)
    return false;
  TRY(store.setPluginSettings(pluginId, std::move(settings)));
  return true;
}

[[nodiscard]] Result<void> removeAllDeviceSecrets(WorkspaceStore& store)
{
  // Ids are collected first so that the loop over the store's state is finished before each
  // removal writes new settings through the store.
  std::vector<std::string> holders;
  for (const auto& [pluginId, settings] : store.state().plugins.settings->items()) {
    if (settings.is_object() && settings.find(kDeviceSecretsMember) != settings.end())
      holders.push_back(pluginId);
  }
  for (const auto& pluginId : holders)
    TRY(removeDeviceSecrets(store, pluginId));
  return {};
}

bool removeAllDeviceSecrets(WorkspaceState& state)
{
  bool removed = false;
  for (auto& [pluginId, settings] : state.plugins.settings.mutate().items()) {
    // Settings that are not objects are skipped rather than erased from.
    if (settings.is_object() && settings.erase(std::string(kDeviceSecretsMember)) > 0)
      removed = true;
  }
  return removed;
}

} // namespace tallyhour
