#include "core/views/master_data_views.hpp"

#include "core/invoice_numbers.hpp"
#include "core/serialise.hpp"

#include <unordered_map>

namespace tallyhour {
namespace {

std::string_view healthName(BudgetHealth health)
{
  switch (health) {
  case BudgetHealth::ok:
    return "ok";
  case BudgetHealth::warn:
    return "warn";
  case BudgetHealth::over:
    return "over";
  }
  return "ok";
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
              {"status", healthName(status.status)},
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

Json mainView(const WorkspaceStore& store, WorkspaceType type)
{
  const WorkspaceState& state = store.state();
  std::unordered_map<std::string_view, const Customer*> customers;
  for (const auto& customer : state.customers)
    customers.emplace(customer.id, &customer);
  // One pass over the entries for every project's total and invoiced flag.
  std::unordered_map<std::string_view, std::pair<Time, bool>> totals;
  for (const auto& entry : state.entries) {
    auto& [total, invoiced] = totals[entry.projectId];
    total += entry.durationMs;
    invoiced = invoiced || entry.invoiced;
  }

  Json rows = Json::array();
  for (const auto& project : state.projects) {
    if (project.archived)
      continue;
    const auto customer = project.customerId ? customers.find(*project.customerId) : customers.end();
    const auto budget = store.getProjectBudgetStatus(project.id);
    const auto [total, invoiced] = totals[project.id];
    rows.push_back(
        Json{{"project", toJson(project)},
             {"customerName", customer != customers.end() ? Json(customer->second->name) : Json(nullptr)},
             {"totalMs", total},
             {"budget", budget ? toJson(*budget) : Json(nullptr)},
             {"hasInvoicedEntries", invoiced}});
  }
  Json customerList = Json::array();
  for (const auto& customer : state.customers)
    customerList.push_back(toJson(customer));

  return Json{{"projects", std::move(rows)},
              {"selectedProjectId", state.selectedProjectId ? Json(*state.selectedProjectId) : Json(nullptr)},
              {"timerProjectId", state.activeTimer ? Json(state.activeTimer->projectId) : Json(nullptr)},
              {"activityScope", name(state.activityScope)},
              {"currency", name(state.company.currency)},
              {"capabilities", capabilitiesOf(type)},
              {"customers", std::move(customerList)},
              {"settings", toJson(state.settings)}};
}

Json settingsView(const WorkspaceStore& store, WorkspaceType type)
{
  const WorkspaceState& state = store.state();
  std::unordered_map<std::string_view, int> projectCounts;
  for (const auto& project : state.projects) {
    if (project.customerId)
      ++projectCounts[*project.customerId];
  }
  Json customers = Json::array();
  for (const auto& customer : state.customers) {
    customers.push_back(Json{{"customer", toJson(customer)}, {"projectCount", projectCounts[customer.id]}});
  }
  Json globalActivities = Json::array();
  for (const auto& activity : state.activities) {
    if (!activity.projectId)
      globalActivities.push_back(toJson(activity));
  }
  return Json{
      {"company", toJson(state.company)},
      {"settings", toJson(state.settings)},
      {"customers", std::move(customers)},
      {"activityScope", name(state.activityScope)},
      {"globalActivities", std::move(globalActivities)},
      {"minimumInvoiceNumber", nextFreeInvoiceNumber(state.invoices, state.company.invoiceNumberPrefix)},
      {"capabilities", capabilitiesOf(type)}};
}

} // namespace tallyhour
