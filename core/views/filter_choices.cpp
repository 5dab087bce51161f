/*
 * Builds the `{value, label}` lists for the filter bars. Projects and customers are gathered as
 * pointers into the workspace state and stable-sorted by name in the language's collation. Fixed
 * translated choices come first, then the sorted records. The pointers stay valid only while the
 * state's vectors are not changed.
 */
#include "core/views/filter_choices.hpp"

namespace tallyhour {

Json valueChoice(std::string_view value, std::string label)
{
  return Json{{"value", value}, {"label", std::move(label)}};
}

std::vector<const Project*> sortedProjects(const WorkspaceState& state, const I18n& i18n, bool withArchived)
{
  std::vector<const Project*> projects;
  for (const Project& project : state.projects) {
    if (withArchived || !project.archived)
      projects.push_back(&project);
  }
  // A stable sort keeps projects with equal names in the state's order.
  sortByName(projects, i18n.language());
  return projects;
}

Json projectChoices(const WorkspaceState& state, const I18n& i18n)
{
  // `withArchived` is true here, so archived projects can still be chosen as a filter.
  Json list = Json::array({valueChoice("all", i18n.t("timesheet.allProjects"))});
  for (const Project* project : sortedProjects(state, i18n, true))
    list.push_back(valueChoice(project->id, project->name));
  return list;
}

Json customerChoices(const WorkspaceState& state, const I18n& i18n)
{
  std::vector<const Customer*> customers;
  for (const Customer& customer : state.customers)
    customers.push_back(&customer);
  sortByName(customers, i18n.language());
  // The two fixed choices always come before the sorted customers: "all", then "none", which is
  // labelled as having no customer.
  Json list = Json::array({valueChoice("all", i18n.t("timesheet.allCustomers")),
                           valueChoice("none", i18n.t("timesheet.noCustomer"))});
  for (const Customer* customer : customers)
    list.push_back(valueChoice(customer->id, customer->name));
  return list;
}

} // namespace tallyhour
