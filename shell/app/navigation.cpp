#include "shell/app/navigation.hpp"

#include "core/plugins/deep_link.hpp"

namespace tallyhour::shell {

bool isAppPage(std::string_view uri)
{
  // The pattern's path wildcard aside, the whole origin must match: `tallyhour://app.other/` or
  // `tallyhour://app@host/` are not the app.
  return uri.starts_with(appPagesPattern.substr(0, appPagesPattern.size() - 1));
}

std::optional<std::string> appPageUrlForLink(std::string_view argument)
{
  if (!argument.starts_with('#'))
    return std::nullopt;
  const auto link = parseDeepLink(argument);
  if (!link)
    return std::nullopt;
  // Rebuilt from the parts: the value's letters need no escaping in an address.
  return std::string(appPageUrl) + "#" + link->key + "=" + link->value;
}

NavigationVerdict decideNavigation(std::string_view uri, NavigationTrigger trigger)
{
  if (isAppPage(uri))
    return NavigationVerdict::load;
  if (uri.starts_with("blob:") && isAppPage(uri.substr(5)))
    return NavigationVerdict::download;
  // Views link web and mail addresses; the desktop opens each with the program the user chose.
  const bool outside =
      uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
  if (outside && trigger == NavigationTrigger::userFollowedLink)
    return NavigationVerdict::openInBrowser;
  return NavigationVerdict::refuse;
}

} // namespace tallyhour::shell
