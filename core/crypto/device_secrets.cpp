#include "core/crypto/device_secrets.hpp"

namespace tallyhour {

Result<Json> readDeviceSecrets(const WorkspaceStore& store, std::string_view pluginId,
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

Result<void> storeDeviceSecrets(WorkspaceStore& store, std::string_view pluginId, const Json& secrets,
                                EncryptedStorage storage)
{
  if (storage == EncryptedStorage::NotAllowed) {
    return fail("device-secrets-not-allowed",
                "Device secrets can only be stored while data encryption is active");
  }
  if (!secrets.is_object())
    return fail("invalid-device-secrets", "Device secrets must be an object");
  auto settings = store.getPluginSettings(pluginId);
  if (!settings)
    return std::unexpected(settings.error());
  (*settings)[kDeviceSecretsMember] = secrets;
  if (auto stored = store.setPluginSettings(pluginId, *settings); !stored)
    return std::unexpected(stored.error());
  return {};
}

Result<bool> removeDeviceSecrets(WorkspaceStore& store, std::string_view pluginId)
{
  auto settings = store.getPluginSettings(pluginId);
  if (!settings)
    return std::unexpected(settings.error());
  if (settings->erase(kDeviceSecretsMember) == 0)
    return false;
  if (auto stored = store.setPluginSettings(pluginId, *settings); !stored)
    return std::unexpected(stored.error());
  return true;
}

} // namespace tallyhour
