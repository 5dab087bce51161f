/*
 * Checks three decisions about addresses: what decideNavigation does with a URI given how it was
 * triggered, which URIs isAppPage counts as the app's page, and which launch arguments
 * appPageUrlForLink turns into an app page address. Each test runs a table of cases and reports
 * the failing input alongside the mismatch.
 */
#include "shell/app/navigation.hpp"

#include <gtest/gtest.h>

namespace tallyhour::shell {
namespace {

TEST(Navigation, OnlyTheAppsOwnPagesLoadAndOnlyFollowedWebLinksLeaveForTheBrowser)
{
  using enum NavigationTrigger;
  using enum NavigationVerdict;
  struct Case {
    const char* uri;
    NavigationTrigger trigger;
    NavigationVerdict verdict;
  };
  // Only the exact host "app" on the tallyhour scheme loads, whatever the trigger; web and mail
  // links go to the browser only when the user followed them, and otherwise are refused. Blob
  // addresses of the app page are downloaded, while blobs of any other origin are refused.
  const Case cases[] = {
      {"tallyhour://app/index.html", other, load},
      {"tallyhour://app/index.html#/settings", userFollowedLink, load},
      {"tallyhour://app.example/index.html", other, refuse},
      {"tallyhour://app@127.0.0.1/index.html", other, refuse},
      {"tallyhour://other/index.html", other, refuse},
      {"http://127.0.0.1:8080/", other, refuse},
      {"http://127.0.0.1:8080/", userFollowedLink, openInBrowser},
      {"https://example.com/docs", userFollowedLink, openInBrowser},
      {"https://example.com/docs", other, refuse},
      {"mailto:office@example.com", userFollowedLink, openInBrowser},
      {"mailto:office@example.com", other, refuse},
      {"file:///etc/passwd", userFollowedLink, refuse},
      {"data:text/html,<script>1</script>", other, refuse},
      {"blob:tallyhour://app/0b2f", other, download},
      {"blob:tallyhour://app/0b2f", userFollowedLink, download},
      {"blob:tallyhour://app.example/0b2f", userFollowedLink, refuse},
      {"blob:https://example.com/0b2f", userFollowedLink, refuse},
      {"about:blank", other, refuse},
      {"javascript:alert(1)", userFollowedLink, refuse},
      {"", other, refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decideNavigation(c.uri, c.trigger), c.verdict) << c.uri;
}

TEST(Navigation, TheBridgeAnswersTheAppPageOnly)
{
  EXPECT_TRUE(isAppPage(appPageUrl));
  EXPECT_TRUE(isAppPage("tallyhour://app/"));
  // A missing path, a similar host, another scheme or an upper-case scheme are all rejected.
  for (const char* uri : {"tallyhour://app", "tallyhour://apps/index.html", "http://app/index.html",
                          "TALLYHOUR://app/index.html", "about:blank", ""})
    EXPECT_FALSE(isAppPage(uri)) << uri;
}

TEST(Navigation, ALinkGivenAtLaunchOpensTheAppPageOnItAndNothingElseGetsThrough)
{
  struct Case {
    const char* argument;
    std::optional<std::string> page;
  };
  // Only an argument starting with "#", a lowercase key from these cases, "=" and a non-empty
  // value of letters, digits, "_" or "-" becomes a fragment on the app page; anything else gives
  // no page.
  const Case cases[] = {
      {"#team-join=eyJ2IjoxfQ", "tallyhour://app/index.html#team-join=eyJ2IjoxfQ"},
      {"#notes=a_b-9", "tallyhour://app/index.html#notes=a_b-9"},
      {"team-join=eyJ2IjoxfQ", std::nullopt},
      {"#team-join=", std::nullopt},
      {"#Team=x", std::nullopt},
      {"#team-join=a b", std::nullopt},
      {"#team-join=x\"/><script>", std::nullopt},
      {"#team-join=x#y", std::nullopt},
      {"tallyhour://evil/#team-join=x", std::nullopt},
      {"--display=:1", std::nullopt},
      {"#", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(appPageUrlForLink(c.argument), c.page) << c.argument;
}

} // namespace
} // namespace tallyhour::shell
