#pragma once

#include "core/plugins/manifest.hpp"

#include <vector>

namespace tallyhour::shell {

// The plugins this build registers, in their fixed order.
std::vector<PluginManifest> registeredPlugins();

} // namespace tallyhour::shell
