#pragma once

#include "core/store/store.hpp"
#include "core/tags/entry_tags.hpp"

#include <string_view>

namespace tallyhour {

// A project's tracked time as the views count it: the store's aggregate while the tag filter is
// off, else the sum of the project's entries that match it.
Time filteredProjectTotal(const WorkspaceStore& store, std::string_view projectId,
                          const EntryTagFilter& tags);

} // namespace tallyhour
