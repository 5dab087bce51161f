#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhour::shell {

// The desktop's light or dark preference (`light` or `dark`). The settings portal's `color-scheme`
// of `org.freedesktop.appearance` decides when it states one (1 prefers dark, 2 prefers light);
// without it (absent, or 0 for no preference) GTK's own setting does: the application dark-theme
// preference, or a theme whose name marks it dark ("Adwaita-dark", "Adwaita:dark").
std::string desktopThemeFrom(std::optional<std::uint32_t> portalColorScheme, bool gtkPrefersDark,
                             std::string_view gtkThemeName);

} // namespace tallyhour::shell
