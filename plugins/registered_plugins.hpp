#pragma once

#include "core/plugins/manifest.hpp"

#include <vector>

namespace tallyhour {

// Every plugin of this build, in its fixed order of registration (plugins/CMakeLists.txt).
std::vector<PluginManifest> registeredPlugins();

} // namespace tallyhour
