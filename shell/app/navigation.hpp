#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyhour::shell {

// The page the window shows, served from the program's own asset table.
inline constexpr std::string_view appPageUrl = "tallyhour://app/index.html";
// Where the app's pages live, as a pattern of WebKit's user-content allow lists.
inline constexpr std::string_view appPagesPattern = "tallyhour://app/*";

// Whether `uri` is one of the app's own pages: only they get the bridge, and only their messages
// are answered.
bool isAppPage(std::string_view uri);

// The app page opened on a link given at launch: the link is an address fragment
// ("#team-join=…"), as links of the desktop app are passed on. Only a fragment that is a link
// (key, "=", plain value) reaches the page; anything else gives nothing.
std::optional<std::string> appPageUrlForLink(std::string_view argument);

enum class NavigationTrigger { userFollowedLink, other };
enum class NavigationVerdict { load, openInBrowser, download, refuse };

// What becomes of a navigation in the view. Only the app's own pages load there: any other page
// would run with the bridge's powers. A web or mail link the user follows opens in the desktop's
// browser or mail program; every other navigation (a script setting `location`, a form, a drop, a
// redirect) is refused. A blob the app's page made itself (an export) is saved as a download, never
// shown.
NavigationVerdict decideNavigation(std::string_view uri, NavigationTrigger trigger);

} // namespace tallyhour::shell
