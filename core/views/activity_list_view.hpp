#pragma once

#include "core/store/store.hpp"
#include "core/workspaces/capabilities.hpp"

#include <string_view>

namespace tallyhour {

// An activity list as the project card and Settings › Activities show it: `rows`, each with its
// `activity`, whether it is the project's effective default (`isDefault`) and `can` {edit,
// archive, reactivate, makeDefault}; for the list, whether it may add (`canAdd`) and the longest
// name it takes (`nameMaxLength`). The operations check the capability again; a catalog-managed
// activity is kept read-only by the lists alone.
Json projectActivityListView(const WorkspaceStore& store, WorkspaceType type, std::string_view projectId,
                             bool includeArchived);

// The global activities (the list of scope `global`); no row is anyone's default here.
Json globalActivityListView(const WorkspaceStore& store, WorkspaceType type);

} // namespace tallyhour
