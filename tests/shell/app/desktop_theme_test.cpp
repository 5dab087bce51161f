/*
 * Checks desktopThemeFrom against a table of cases. A portal value of 1 gives dark and 2 gives
 * light, overriding GTK. For 0, an unknown value or no portal, GTK's dark preference decides, then
 * a theme name with a dark variant in any letter case.
 */
#include "shell/app/desktop_theme.hpp"

#include <gtest/gtest.h>

namespace tallyhour::shell {
namespace {

struct DesktopCase {
  const char* name;
  std::optional<std::uint32_t> portal;
  bool gtkPrefersDark;
  const char* gtkTheme;
  const char* expected;
};

const DesktopCase desktopCases[] = {
    {"the portal's dark preference wins over a light GTK", 1, false, "Adwaita", "dark"},
    {"the portal's light preference wins over a dark GTK", 2, true, "Adwaita-dark", "light"},
    {"no portal preference: GTK's dark-theme preference", 0, true, "Adwaita", "dark"},
    {"no portal: a dark theme name", std::nullopt, false, "Adwaita-dark", "dark"},
    {"no portal: a dark variant named like GTK_THEME", std::nullopt, false, "Adwaita:dark", "dark"},
    {"no portal: the name's case does not matter", std::nullopt, false, "Breeze-Dark", "dark"},
    {"no portal: a light theme", std::nullopt, false, "Adwaita", "light"},
    {"a theme only called dark is no dark variant", std::nullopt, false, "dark", "light"},
    {"an unknown portal value: GTK decides", 7, false, "Yaru", "light"},
    {"no theme name at all", std::nullopt, false, "", "light"},
};

TEST(DesktopThemeTest, ThePortalDecidesWhenItStatesAPreferenceAndGtkOtherwise)
{
  for (const auto& c : desktopCases)
    EXPECT_EQ(desktopThemeFrom(c.portal, c.gtkPrefersDark, c.gtkTheme), c.expected) << c.name;
}

} // namespace
} // namespace tallyhour::shell
