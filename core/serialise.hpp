#pragma once

#include "core/model.hpp"

#include <string>

namespace tallyhour {

// The JSON text of a workspace state: the thirteen top-level keys in their fixed order, records
// with their fields as stored, optional flags only when set, free-form parts member for member.
std::string serialiseWorkspace(const WorkspaceState& state);

// Single records as free-form values, written by the same code as the whole state.
Json toJson(const CompanyProfile& company);
Json toJson(const AppSettings& settings);
Json toJson(const Project& project);
Json toJson(const Activity& activity);
Json toJson(const Customer& customer);
Json toJson(const TimeEntry& entry);
Json toJson(const BlockedArea& area);

} // namespace tallyhour
