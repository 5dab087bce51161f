#pragma once

#include <gio/gio.h>

#include <string>

namespace tallyhour::shell {

// The desktop's light or dark preference, asked of the settings portal on `bus` (when there is a
// session bus) and else of GTK's settings. See desktopThemeFrom.
std::string readDesktopTheme(GDBusConnection* bus);

} // namespace tallyhour::shell
