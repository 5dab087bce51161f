#pragma once

#include "core/plugins/registry.hpp"

#include <span>
#include <string>
#include <string_view>

namespace tallyhour {

// Gives new entries the tags of the entry they were made from (the tails a fit-in cut off, a
// duplicate), in its order, archived ones included where the tagging can copy them. Without a
// tagging, or for an untagged source, nothing happens; whether the tagging took them.
bool carryEntryTags(PluginRegistry& plugins, std::string_view sourceId,
                    std::span<const std::string> targetIds);

} // namespace tallyhour
