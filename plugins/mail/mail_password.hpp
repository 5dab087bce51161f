#pragma once

#include "core/base/error.hpp"
#include "core/plugins/plugin_api.hpp"

#include <optional>
#include <string>
#include <string_view>

// Where the SMTP password is kept: encrypted in the plugin's device secrets while the workspace is
// encrypted at rest, else in the temporary store until the application closes, or on request in the
// settings store. Never in the settings record proper, and always in one place only.
namespace tallyhour::mail {

enum class PasswordMode { encrypted, temporary, persistent };

// The name of the key in both stores, which the Plugin API prefixes with the plugin's id.
inline constexpr std::string_view credentialsKey = "credentials";

struct StoredPassword {
  std::string password;
  PasswordMode mode = PasswordMode::temporary;
};

class MailCredentials {
public:
  explicit MailCredentials(PluginApi& api) : api_(api) {}

  // Whether the encrypted mode may be used now.
  bool encryptedAllowed() const;
  // The first non-empty password in the order device secrets (only while allowed), temporary store,
  // settings store, with the mode it was found in.
  [[nodiscard]] Result<std::optional<StoredPassword>> read() const;
  // Keeps the password in that mode and removes it from the other places. The encrypted mode is
  // refused, with nothing written, while it is not allowed.
  [[nodiscard]] Result<void> store(PasswordMode mode, std::string_view password);
  // Removes the password from every place.
  [[nodiscard]] Result<void> forget();
  // Device secrets left over from a time when the workspace was encrypted go once it no longer is.
  [[nodiscard]] Result<void> dropLeftoverSecrets();

private:
  [[nodiscard]] Result<void> removeKeys(bool temporary, bool persistent);

  PluginApi& api_;
};

// Takes over the password of a restored backup's device secrets; whether there was one.
[[nodiscard]] Result<bool> adoptDeviceSecrets(const Json& secrets, bool persistent, PluginApi& api);

} // namespace tallyhour::mail
