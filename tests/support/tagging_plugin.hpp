#pragma once

#include "core/plugins/manifest.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace tallyhour::testing {

// A plugin offering entry tagging with the global filter and the tags of entries that the caller
// gives; every other function of the tagging accepts what it is asked.
inline PluginManifest taggingPlugin(std::string id, ProviderFunction filterTagIds,
                                    ProviderFunction tagsForEntries)
{
  PluginManifest plugin{Json{{"id", std::move(id)},
                             {"name", "Tags"},
                             {"version", "1.0.0"},
                             {"entryTagging", {{"label", "Tags"}}}},
                        {}};
  for (const std::string_view name : entryTaggingFunctions)
    plugin.code.entryTagging[std::string(name)] = [](const Json&, PluginApi&) -> Result<Json> {
      return Json{{"ok", true}};
    };
  plugin.code.entryTagging["getFilterTagIds"] = std::move(filterTagIds);
  plugin.code.entryTagging["tagsForEntries"] = std::move(tagsForEntries);
  return plugin;
}

} // namespace tallyhour::testing
