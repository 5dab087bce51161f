/*
 * Words the offer of a backup's device secrets to the plugins that can take them over, parses the
 * user's choice and words its result. credentialsOffer gives either a question or a notice, never
 * both, and neither when the backup holds no secrets.
 */
#include "core/backup/credentials_takeover.hpp"

#include "core/base/join.hpp"

#include <vector>

namespace tallyhour {

CredentialsOffer credentialsOffer(const Json& secrets, const Json& adopters, const I18n& i18n)
{
  if (!secrets.is_object() || secrets.empty())
    return {};
  std::vector<std::string> names;
  if (adopters.is_array()) {
    for (const Json& adopter : adopters) {
      // Only adopters whose pluginId has secrets in the backup are named: by their `name`, or by
      // their id when that is missing.
      const std::string id = adopter.value("pluginId", "");
      if (secrets.contains(id))
        names.push_back(adopter.value("name", id));
    }
  }
  // The backup holds secrets, but no listed plugin can take them, so only the notice is set.
  if (names.empty())
    return {std::nullopt, i18n.t("backup.credentials.notTakenOver")};
  return {i18n.t("backup.credentials.message", {{"plugins", joinNonEmpty(names, ", ")}}), std::nullopt};
}

std::optional<CredentialsChoice> parseCredentialsChoice(std::string_view name)
{
  // Unknown names give nothing, so callers can refuse them.
  if (name == "session")
    return CredentialsChoice::session;
  if (name == "permanent")
    return CredentialsChoice::permanent;
  if (name == "none")
    return CredentialsChoice::none;
  return std::nullopt;
}

std::string credentialsResult(CredentialsChoice choice, bool adopted, const I18n& i18n)
{
  // Declining wins over the adoption flag. Otherwise a takeover that adopted nothing reports
  // notTakenOver.
  if (choice == CredentialsChoice::none)
    return i18n.t("backup.credentials.declined");
  if (!adopted)
    return i18n.t("backup.credentials.notTakenOver");
  return i18n.t(choice == CredentialsChoice::session ? "backup.credentials.sessionDone"
                                                     : "backup.credentials.permanentDone");
}

} // namespace tallyhour
