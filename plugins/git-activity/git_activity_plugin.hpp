#pragma once

#include "core/plugins/manifest.hpp"

// The git activity plugin as the shell registers it.
namespace tallyhour::git_activity {

PluginManifest gitActivityPlugin();

} // namespace tallyhour::git_activity
