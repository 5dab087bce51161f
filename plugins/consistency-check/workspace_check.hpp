#pragma once

#include "core/model/model.hpp"
#include "core/workspaces/capabilities.hpp"
#include "plugins/consistency-check/check_settings.hpp"
#include "plugins/consistency-check/findings.hpp"

#include <vector>

// The data check itself: a pure function of the workspace, its type and the overlap grouping. It
// walks each kind of record once and finds the others by id, so it may run on a worker over a
// snapshot while the store goes on.
namespace tallyhour::consistency_check {

// Every finding in its order (see findingBefore). Rules whose data the workspace's type hides are
// left out, and so are their fixes.
std::vector<Finding> checkWorkspace(const WorkspaceState& state, WorkspaceType type, OverlapScope scope);

} // namespace tallyhour::consistency_check
