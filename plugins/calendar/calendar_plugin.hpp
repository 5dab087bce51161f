#pragma once

#include "core/plugins/manifest.hpp"

#include <string_view>

// The calendar plugin as the shell registers it: personal appointments as a mode of the week
// calendar, faintly behind the time tracking, with their editor and the Settings › Calendar section.
namespace tallyhour::calendar {

inline constexpr std::string_view pluginId = "tallyhour.calendar";
inline constexpr std::string_view modeId = "appointments";

PluginManifest calendarPlugin();

} // namespace tallyhour::calendar
