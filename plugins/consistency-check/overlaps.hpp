#pragma once

#include "core/model/model.hpp"
#include "plugins/consistency-check/check_settings.hpp"
#include "plugins/consistency-check/findings.hpp"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallyhour::consistency_check {

// Project names by id, viewing the state the entries belong to.
using ProjectNames = std::unordered_map<std::string_view, std::string_view>;

// The clusters of overlapping entries within each group of the scope, as findings in order of their
// start. Only entries with an id and a positive duration take part.
std::vector<Finding> overlapFindings(const EntryList& entries, OverlapScope scope,
                                     const ProjectNames& projects);

} // namespace tallyhour::consistency_check
