#pragma once

#include "core/capabilities.hpp"
#include "core/store.hpp"

namespace tallyhour {

// View models of the main view and the settings dialog, shaped as the user interface reads them.
Json mainView(const WorkspaceStore& store, WorkspaceType type);
Json settingsView(const WorkspaceStore& store, WorkspaceType type);
Json toJson(const BudgetStatus& status);
Json capabilitiesOf(WorkspaceType type);

} // namespace tallyhour
