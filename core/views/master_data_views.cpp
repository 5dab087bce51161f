#include "core/views/master_data_views.hpp"

#include "core/base/enum_names.hpp"
#include "core/company/invoice_numbers.hpp"
#include "core/model/serialise.hpp"
#include "core/tags/filtered_totals.hpp"
#include "core/views/activity_list_view.hpp"
#include "core/views/project_decisions.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

constexpr auto budgetHealths = enumNames<BudgetHealth>("ok", "warn", "over");

Json sectionsJson(WorkspaceType type)
{
  Json sections = Json::array();
  for (const auto section : visibleSettingsSections(type))
    sections.push_back(std::string(section));
  return sections;
}

} // namespace

Json toJson(const BudgetStatus& status)
{
  return Json{{"unit", name(status.unit)},
              {"period", name(status.period)},
              {"amount", status.amount},
              {"consumed", status.consumed},
              {"remaining", status.remaining},
              {"ratio", status.ratio},
              {"pct", status.pct},
              {"fillPct", status.fillPct},
              {"status", budgetHealths(status.status)},
              {"needsRate", status.needsRate}};
}

Json capabilitiesOf(WorkspaceType type)
{
  Json capabilities = Json::object();
  for (const char* capability : {"timeTracking", "ownMasterData", "company", "tax", "invoicing",
                                 "teamCatalog", "teamReports", "reportInbox"}) {
    capabilities[capability] = hasCapability(type, capability);
  }
  return capabilities;
}

Json mainView(const WorkspaceStore& store, WorkspaceType type, std::int64_t projectLimit,
              const EntryTagFilter& tags)
{
  const WorkspaceState& state = store.state();
  const auto [monthStart, monthEnd] = store.currentMonth();
  // One pass counts the listed projects and finds where the selected one stands among them. The
  // rows are the list's start, as many as asked for; when the selected project stands beyond them,
  // the page that holds it follows, with the run of projects between left out and counted. So the
  // selected project is always shown, the rows stay in order, and an answer holds at most a page
  // more than asked for however far down the selection lies.
  std::int64_t projectCount = 0;
  std::int64_t selectedPage = -1;
  for (const auto& project : state.projects) {
    if (project.archived)
      continue;
    if (projectCount >= projectLimit && state.selectedProjectId == project.id)
      selectedPage = projectCount / projectRowsPage * projectRowsPage;
    ++projectCount;
  }
  // A page that starts within the rows asked for only lengthens them.
  const bool gap = selectedPage > projectLimit;
  const std::int64_t rowLimit =
      gap || selectedPage < 0 ? projectLimit : std::max(projectLimit, selectedPage + projectRowsPage);
  const ProjectDecisions decisions(store, type, projectCount);
  const FilteredProjectTotals totals(store, tags);
  const auto row = [&](const Project& project) {
    const Customer* customer = project.customerId ? store.findCustomer(*project.customerId) : nullptr;
    const auto budget = store.getProjectBudgetStatus(project, monthStart, monthEnd);
    Json result{{"project", toJson(project)},
                {"customerName", customer ? Json(customer->name) : Json(nullptr)},
                {"totalMs", totals.of(project.id)},
                {"budget", budget ? toJson(*budget) : Json(nullptr)},
                {"hasInvoicedEntries", store.hasInvoicedEntries(project.id)}};
    decisions.addTo(result, project);
    return result;
  };
  Json rows = Json::array();
  Json nextProjectId = nullptr;
  std::int64_t position = 0;
  for (const auto& project : state.projects) {
    if (project.archived)
      continue;
    const std::int64_t at = position++;
    const bool listed = at < rowLimit || (gap && at >= selectedPage && at < selectedPage + projectRowsPage);
    if (listed) {
      rows.push_back(row(project));
    } else if (!gap || at >= selectedPage) {
      nextProjectId = project.id;
      break;
    }
  }

  Json view{{"projects", std::move(rows)},
            {"projectCount", projectCount},
            {"nextProjectId", std::move(nextProjectId)},
            {"canAddProject", hasCapability(type, "ownMasterData")},
            {"projectPage", projectRowsPage},
            {"selectedProjectId", state.selectedProjectId ? Json(*state.selectedProjectId) : Json(nullptr)},
            {"timerProjectId", state.activeTimer ? Json(state.activeTimer->projectId) : Json(nullptr)},
            {"activityScope", name(state.activityScope)},
            {"currency", name(state.company.currency)},
            {"capabilities", capabilitiesOf(type)},
            {"settings", toJson(state.settings)}};
  if (gap)
    view["projectGap"] = Json{{"index", projectLimit}, {"count", selectedPage - projectLimit}};
  return view;
}

Json customersView(const WorkspaceStore& store)
{
  Json customers = Json::array();
  for (const auto& customer : store.state().customers)
    customers.push_back(toJson(customer));
  return customers;
}

Json settingsView(const WorkspaceStore& store, WorkspaceType type)
{
  const WorkspaceState& state = store.state();
  const auto& projectCounts = store.customerProjectCounts();
  Json customers = Json::array();
  for (const auto& customer : state.customers) {
    const auto count = projectCounts.find(customer.id);
    // A customer from the team's catalog is the manager's to remove, as is every customer of a
    // workspace without its own master data.
    const bool canDelete = !customer.managed && hasCapability(type, "ownMasterData");
    customers.push_back(Json{{"customer", toJson(customer)},
                             {"projectCount", count == projectCounts.end() ? 0 : count->second},
                             {"canDelete", canDelete}});
  }
  const std::int64_t nextFree = store.invoiceIndex().nextFreeNumber(state.company.invoiceNumberPrefix);
  return Json{{"company", toJson(state.company)},
              {"settings", toJson(state.settings)},
              {"customers", std::move(customers)},
              {"activityScope", name(state.activityScope)},
              {"globalActivities", globalActivityListView(store, type)},
              {"minimumInvoiceNumber", nextFree},
              {"invoiceNumberPreview",
               previewInvoiceNumber(state.company.invoiceNumberPrefix,
                                    static_cast<double>(state.company.nextInvoiceNumber), nextFree)},
              {"sections", sectionsJson(type)},
              {"capabilities", capabilitiesOf(type)}};
}

} // namespace tallyhour
