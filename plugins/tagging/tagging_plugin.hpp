#pragma once

#include "core/plugins/manifest.hpp"
#include "core/plugins/plugin_api.hpp"

#include <string>
#include <string_view>

// The tagging plugin as the shell registers it: coloured tags on time entries and a global filter
// that narrows every view, offered to the core through the entry-tagging functions.
namespace tallyhour::tagging {

inline constexpr std::string_view pluginId = "tallyhour.tagging";

PluginManifest taggingPlugin();

// The user's text for a refusal code of the tag operations (any unknown one is a failed save).
std::string tagErrorMessage(const I18n& i18n, std::string_view code);

} // namespace tallyhour::tagging
