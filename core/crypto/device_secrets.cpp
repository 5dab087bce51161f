#include "core/crypto/device_secrets.hpp"

namespace tallyhour {

[[nodiscard]] Result<Json> readDeviceSecrets(const WorkspaceStore& store, std::string_view pluginId,
                                             EncryptedStorage storage)
{
  auto settings = store.getPluginSettings(pluginId);
  if (!settings)
    return settings;
  const auto secrets = settings->find(kDeviceSecretsMember);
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
  (settings)[kDeviceSecretsMember] = secrets;
  TRY(store.setPluginSettings(pluginId, settings));
  return {};
}

[[nodiscard]] Result<bool> removeDeviceSecrets(WorkspaceStore& store, std::string_view pluginId)
{
  auto settings = TRY(store.getPluginSettings(pluginId));
  if (settings.erase(kDeviceSecretsMember) == 0)
    return false;
  TRY(store.setPluginSettings(pluginId, settings));
  return true;
}

} // namespace tallyhour
