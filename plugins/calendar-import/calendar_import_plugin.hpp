#pragma once

#include "core/plugins/manifest.hpp"

#include <string_view>

// The calendar import plugin as the shell registers it.
namespace tallyhour::calendar_import {

inline constexpr std::string_view pluginId = "tallyhour.calendar-import";

PluginManifest calendarImportPlugin();

} // namespace tallyhour::calendar_import
