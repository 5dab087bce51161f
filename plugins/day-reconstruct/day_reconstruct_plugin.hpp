#pragma once

#include "core/plugins/manifest.hpp"

// The day reconstruction plugin as the shell registers it.
namespace tallyhour::day_reconstruct {

PluginManifest dayReconstructPlugin();

} // namespace tallyhour::day_reconstruct
