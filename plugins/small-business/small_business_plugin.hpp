#pragma once

#include "core/plugins/manifest.hpp"

#include <string_view>

// The revenue gauge as the shell registers it.
namespace tallyhour::small_business {

inline constexpr std::string_view pluginId = "tallyhour.smallBusiness";

PluginManifest smallBusinessPlugin();

} // namespace tallyhour::small_business
