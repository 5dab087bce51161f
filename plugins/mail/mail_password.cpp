/*
 * Implements MailCredentials over three places the plugin API offers: device secrets, a temporary
 * key store and a settings key store. The key stores use the credentials key and the secrets use
 * the smtpPassword member. Reads try the places in a fixed order and return the first non-empty
 * password. Every store or forget ends by removing the password from the places it was not written
 * to.
 */
#include "plugins/mail/mail_password.hpp"

namespace tallyhour::mail {
namespace {

constexpr std::string_view passwordSecret = "smtpPassword";

std::string passwordOf(const Json& holder, std::string_view member)
{
  if (!holder.is_object())
    return {};
  const auto found = holder.find(member);
  return found != holder.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The password in one store's key; "" when there is none or the value is not ours.
[[nodiscard]] Result<std::string> keyPassword(const PluginApi::Keys& keys)
{
  const auto value = TRY(keys.get(credentialsKey));
  if (!value)
    return std::string();
  // Parsed without exceptions: malformed text yields a discarded value, which is not an object, so
  // it reads as no password.
  const Json parsed = Json::parse(*value, nullptr, false);
  return passwordOf(parsed, "password");
}

} // namespace

bool MailCredentials::encryptedAllowed() const
{
  return api_.secrets().allowed();
}

Result<std::optional<StoredPassword>> MailCredentials::read() const
{
  if (encryptedAllowed()) {
    if (auto password = passwordOf(TRY(api_.secrets().get()), passwordSecret); !password.empty())
      return StoredPassword{std::move(password), PasswordMode::encrypted};
  }
  if (auto password = TRY(keyPassword(api_.temporaryKeys())); !password.empty())
    return StoredPassword{std::move(password), PasswordMode::temporary};
  if (auto password = TRY(keyPassword(api_.settingsKeys())); !password.empty())
    return StoredPassword{std::move(password), PasswordMode::persistent};
  return std::nullopt;
}

Result<void> MailCredentials::removeKeys(bool temporary, bool persistent)
{
  if (temporary)
    TRY(api_.temporaryKeys().remove(credentialsKey));
  if (persistent)
    TRY(api_.settingsKeys().remove(credentialsKey));
  return {};
}

Result<void> MailCredentials::store(PasswordMode mode, std::string_view password)
{
  if (mode == PasswordMode::encrypted) {
    // Refused before anything is written, so the previous password stays where it was.
    if (!encryptedAllowed())
      return fail("device-secrets-not-allowed", "The password cannot be stored encrypted now");
    TRY(api_.secrets().set(Json{{passwordSecret, password}}));
    return removeKeys(true, true);
  }
  // Secrets are removed before the key is written; a persistent store, for example, then removes
  // only the temporary key.
  TRY(api_.secrets().remove());
  auto keys = mode == PasswordMode::persistent ? api_.settingsKeys() : api_.temporaryKeys();
  TRY(keys.set(credentialsKey, dumpJson(Json{{"password", password}})));
  return removeKeys(mode == PasswordMode::persistent, mode == PasswordMode::temporary);
}

Result<void> MailCredentials::forget()
{
  TRY(api_.secrets().remove());
  return removeKeys(true, true);
}

Result<void> MailCredentials::dropLeftoverSecrets()
{
  // While encryption is allowed, the secrets stay in use and nothing is removed.
  if (!encryptedAllowed())
    TRY(api_.secrets().remove());
  return {};
}

[[nodiscard]] Result<bool> adoptDeviceSecrets(const Json& secrets, bool persistent, PluginApi& api)
{
  const std::string password = passwordOf(secrets, passwordSecret);
  if (password.empty())
    return false;
  // A restored password goes to a key store chosen by the flag, never to the encrypted mode; an
  // empty one writes nothing.
  TRY(MailCredentials(api).store(persistent ? PasswordMode::persistent : PasswordMode::temporary, password));
  return true;
}

} // namespace tallyhour::mail
