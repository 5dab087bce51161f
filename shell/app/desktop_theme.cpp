/*
 * Chooses "dark" or "light". A portal color scheme of 1 or 2 decides. Any other value, or none,
 * leaves it to GTK's dark preference or to a theme name that ends in a dark marker.
 */
#include "shell/app/desktop_theme.hpp"

#include <algorithm>
#include <cctype>

namespace tallyhour::shell {
namespace {

constexpr std::uint32_t prefersDark = 1;
constexpr std::uint32_t prefersLight = 2;

bool namesDarkVariant(std::string_view themeName)
{
  // The tail checked is five characters long, so shorter names never count as dark.
  if (themeName.size() < 5)
    return false;
  const std::string_view tail = themeName.substr(themeName.size() - 5);
  const char separator = tail.front();
  // Only the name's character is lowercased, since "dark" already is. "Adwaita-DARK" and
  // "Adwaita:dark" match; "Adwaita-dark2" and "Adwaitadark" do not.
  return (separator == '-' || separator == ':') &&
         std::ranges::equal(tail.substr(1), std::string_view("dark"),
                            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

std::string desktopThemeFrom(std::optional<std::uint32_t> portalColorScheme, bool gtkPrefersDark,
                             std::string_view gtkThemeName)
{
  if (portalColorScheme == prefersDark)
    return "dark";
  if (portalColorScheme == prefersLight)
    return "light";
  return gtkPrefersDark || namesDarkVariant(gtkThemeName) ? "dark" : "light";
}

} // namespace tallyhour::shell
