#pragma once

#include "core/plugins/manifest.hpp"
#include "core/plugins/plugin_api.hpp"
#include "plugins/mail/mail_view.hpp"

#include <string_view>

// The mail plugin as the shell registers it, and how it reads its settings and password.
namespace tallyhour::mail {

inline constexpr std::string_view pluginId = "tallyhour.mail";

PluginManifest mailPlugin();

// The normalised settings and whether a password is present, read now: through the Plugin API's
// copy, or straight from the workspace as it is now (the views' commands).
[[nodiscard]] Result<MailContext> readMailContext(PluginApi& api);
[[nodiscard]] Result<MailContext> readMailContext(PluginApi& api, const WorkspaceState& state);

// Stores the settings in their normalised form; the device secrets stay as they are.
[[nodiscard]] Result<void> storeMailSettings(PluginApi& api, MailSettings settings);

} // namespace tallyhour::mail
