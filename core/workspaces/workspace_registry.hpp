#pragma once

#include "core/json/json.hpp"
#include "core/model/model.hpp"
#include "core/workspaces/capabilities.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// One workspace of the registry. The first (default) workspace keeps its state under the record
// id `current`; every other one under `ws:` + its id.
struct WorkspaceEntry {
  std::string id;
  WorkspaceType type = WorkspaceType::self_managed;
  std::string name;
  Json link = Json::object(); // word-character keys → short texts; team workspaces keep ids here
  std::string recordId;
  Time createdAt = 0;
  Time updatedAt = 0;
  bool archived = false;

  bool isDefault() const { return recordId == "current"; }
  bool operator==(const WorkspaceEntry&) const = default;
};

struct WorkspaceRegistry {
  std::vector<WorkspaceEntry> workspaces; // never empty; exactly one entry has the record id `current`

  bool operator==(const WorkspaceRegistry&) const = default;
};

// The registry that is implied until it is first written: the default workspace alone.
WorkspaceRegistry defaultRegistry(Time now);

// Reads a stored registry: invalid entries and repeated ids or record ids are dropped, fields take
// their rules, and a default entry is put first when none has the record id `current`. Never
// fails; anything unreadable gives the default registry.
WorkspaceRegistry normaliseRegistry(const Json& value, Time now);

// The workspace to open: the one named by `storedId` if it exists and is active, else the first
// active one, else the first.
const WorkspaceEntry& pickActiveWorkspace(const WorkspaceRegistry& registry,
                                          std::optional<std::string_view> storedId);

} // namespace tallyhour
