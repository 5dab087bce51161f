#pragma once

#include "core/base/text.hpp"
#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "core/model/model.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// The choices the filter bars of the views offer: `{value, label}` pairs, with the projects and the
// customers sorted by name in the collation of the language.
namespace tallyhour {

Json valueChoice(std::string_view value, std::string label);

// Records sorted by name in the collation of the language; equal names keep their order.
template <class Record> void sortByName(std::vector<const Record*>& records, Language language)
{
  std::ranges::stable_sort(records, [language](const Record* a, const Record* b) {
    return collate(language, a->name, b->name) < 0;
  });
}

std::vector<const Project*> sortedProjects(const WorkspaceState& state, const I18n& i18n, bool withArchived);

// "All projects", then every project, archived ones included.
Json projectChoices(const WorkspaceState& state, const I18n& i18n);
// "All customers", "No customer", then every customer.
Json customerChoices(const WorkspaceState& state, const I18n& i18n);

} // namespace tallyhour
