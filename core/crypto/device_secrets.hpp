#pragma once

#include "core/base/error.hpp"
#include "core/json/json.hpp"
#include "core/store/store.hpp"

#include <string_view>

// Plugin credentials kept in the `deviceSecrets` member of a plugin's settings. They may live there
// only while data encryption is active, because only then is the workspace state encrypted at rest;
// otherwise plugins keep them in the settings store or the temporary store (their own Parts).
// Refusals are for plugin developers and stay untranslated.

namespace tallyhour {

inline constexpr std::string_view kDeviceSecretsMember = "deviceSecrets";

// Whether credentials may be kept encrypted in the workspace state: true exactly while a data key
// is loaded. Storage knows; callers pass what it says at the moment of the call.
enum class EncryptedStorage : bool { NotAllowed, Allowed };

// The plugin's device secrets, or an empty object when it has none or encrypted storage is not
// allowed (left-over secrets from before encryption was switched off are not handed out).
[[nodiscard]] Result<Json> readDeviceSecrets(const WorkspaceStore& store, std::string_view pluginId,
                                             EncryptedStorage storage);

// Replaces the plugin's device secrets, keeping its other settings. Refused with
// `device-secrets-not-allowed` unless encrypted storage is allowed, and with `invalid-device-secrets`
// unless `secrets` is an object; nothing changes then.
[[nodiscard]] Result<void> storeDeviceSecrets(WorkspaceStore& store, std::string_view pluginId,
                                              const Json& secrets, EncryptedStorage storage);

// Removes left-over device secrets; answers whether there were any (no change is published if not).
[[nodiscard]] Result<bool> removeDeviceSecrets(WorkspaceStore& store, std::string_view pluginId);

// Removes the device secrets of every plugin, once the state is no longer encrypted at rest.
[[nodiscard]] Result<void> removeAllDeviceSecrets(WorkspaceStore& store);
// The same on a state about to be stored unencrypted; answers whether there were any.
bool removeAllDeviceSecrets(WorkspaceState& state);

} // namespace tallyhour
