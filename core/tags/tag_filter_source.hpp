#pragma once

#include "core/plugins/registry.hpp"
#include "core/tags/entry_tags.hpp"

namespace tallyhour {

// The global tag filter of the active entry tagging, for the views: its typed lookup when it keeps
// one, else built from its JSON answers (the filter, then the tags of every entry, asked once). A
// tagging whose data is read-only does not narrow anything: its filter could not be reset.
EntryTagFilter activeTagFilter(PluginRegistry& plugins);

// The lookup made from a tagging's JSON answers: `filterTagIds` and `tagsForEntries` (entry id → tags
// as objects with `id` and `hue`, or as ids).
std::shared_ptr<const EntryTagLookup> answeredTagLookup(const Json& filterTagIds, const Json& tagsByEntry);

} // namespace tallyhour
