#pragma once

#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"

#include <optional>
#include <string>

// The device secrets a "Restore everything" brings into a workspace without data encryption: offered
// to the plugins that can take them over, for this session or for good.

namespace tallyhour {

struct CredentialsOffer {
  std::optional<std::string> question; // the dialog's text, when some plugin can take them over
  std::optional<std::string> notice;   // otherwise what the user is told
};

// `secrets` maps plugin ids to their secrets in the backup; `adopters` are the registry's
// {pluginId, name}. Nothing to offer when the backup holds no secrets.
CredentialsOffer credentialsOffer(const Json& secrets, const Json& adopters, const I18n& i18n);

enum class CredentialsChoice { session, permanent, none };
[[nodiscard]] std::optional<CredentialsChoice> parseCredentialsChoice(std::string_view name);

// The result of the choice, given whether any plugin took them over.
std::string credentialsResult(CredentialsChoice choice, bool adopted, const I18n& i18n);

} // namespace tallyhour
