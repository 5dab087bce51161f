#pragma once

#include "core/store/store.hpp"
#include "core/workspaces/capabilities.hpp"

#include <cstdint>

namespace tallyhour {

// What the projects panel may do with each project and, where it may not, the key of the text
// that says why. The panel shows these; the operations check the same conditions again.
class ProjectDecisions {
public:
  // `visibleProjects`: how many projects the panel lists (the non-archived ones).
  ProjectDecisions(const WorkspaceStore& store, WorkspaceType type, std::int64_t visibleProjects);

  // Adds `can` {select, rename, edit, duplicate, delete, move} and `reasons` (action → text key,
  // for the refused actions that have an explanation) to a project row.
  void addTo(Json& row, const Project& project) const;

private:
  const WorkspaceStore& store_;
  bool ownsMasterData_;
  bool timerRunning_;
  bool severalProjects_;
};

} // namespace tallyhour
