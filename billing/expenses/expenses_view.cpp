#include "billing/expenses/expenses_view.hpp"

#include "core/i18n/format.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace tallyhour::expenses {
namespace {

constexpr std::string_view customerPrefix = "customer:";
constexpr std::string_view projectPrefix = "project:";
constexpr std::string_view noCustomer = "none";

const Project* findProject(const WorkspaceState& state, std::string_view id)
{
  const auto found = std::ranges::find(state.projects, id, &Project::id);
  return found == state.projects.end() ? nullptr : &*found;
}

const Customer* findCustomer(const WorkspaceState& state, const std::optional<std::string>& id)
{
  if (!id)
    return nullptr;
  const auto found = std::ranges::find(state.customers, *id, &Customer::id);
  return found == state.customers.end() ? nullptr : &*found;
}

// The projects and customers of the workspace by id, looked up once per view.
struct Names {
  std::unordered_map<std::string_view, const Project*> projects;
  std::unordered_map<std::string_view, const Customer*> customers;

  explicit Names(const WorkspaceState& state)
  {
    for (const auto& customer : state.customers)
      customers.emplace(customer.id, &customer);
    for (const auto& project : state.projects)
      projects.emplace(project.id, &project);
  }

  const Project* project(const std::optional<std::string>& id) const
  {
    const auto found = id ? projects.find(*id) : projects.end();
    return found == projects.end() ? nullptr : found->second;
  }

  const Customer* customerOf(const Project* project) const
  {
    const auto found =
        project && project->customerId ? customers.find(*project->customerId) : customers.end();
    return found == customers.end() ? nullptr : found->second;
  }
};

bool matches(const Expense& expense, std::string_view selection, const Names& names)
{
  if (selection == "all")
    return true;
  if (!expense.projectId)
    return false;
  if (selection.starts_with(projectPrefix))
    return selection.substr(projectPrefix.size()) == *expense.projectId;
  const auto* customer = names.customerOf(names.project(expense.projectId));
  const std::string_view customerId = customer ? std::string_view(customer->id) : noCustomer;
  return selection.substr(customerPrefix.size()) == customerId;
}

std::string currencySymbol(Currency currency)
{
  return currency == Currency::USD ? "$" : "€";
}

Json selectionChoices(const WorkspaceState& state, const I18n& i18n)
{
  Json customers = Json::array({{{"value", "customer:none"}, {"label", i18n.t("expenses.noCustomer")}}});
  for (const auto& customer : state.customers)
    customers.push_back({{"value", std::string(customerPrefix) + customer.id}, {"label", customer.name}});
  Json projects = Json::array();
  for (const auto& project : state.projects)
    projects.push_back({{"value", std::string(projectPrefix) + project.id}, {"label", project.name}});
  return {{"customers", std::move(customers)}, {"projects", std::move(projects)}};
}

Json expenseRow(const Expense& expense, const Names& names, const I18n& i18n, Currency currency)
{
  const auto language = i18n.language();
  const auto* project = names.project(expense.projectId);
  const auto* customer = names.customerOf(project);
  Json quantity = nullptr;
  if (expense.quantity != oneQuantity)
    quantity = formatNumber(language, static_cast<double>(expense.quantity) / 100, 0, 2) + " × " +
               moneyText(i18n, expense.amount, currency);
  return {
      {"id", expense.id},
      {"date", formatDateMedium(language, expense.date)},
      {"description", expense.description},
      {"quantity", std::move(quantity)},
      {"project", project ? project->name : i18n.t("expenses.noProject")},
      {"customer", customer ? Json(customer->name) : Json(nullptr)},
      {"amount", moneyText(i18n, expense.line(), currency)},
      {"refundable", i18n.t(expense.refundable ? "expenses.yes" : "expenses.no")},
  };
}

// The filtered expenses, newest first, in month groups with their sums.
Json monthGroups(std::vector<const Expense*> shown, const Names& names, const I18n& i18n, Currency currency)
{
  std::ranges::sort(shown, [](const Expense* a, const Expense* b) {
    return a->date != b->date ? a->date > b->date : a->createdAt > b->createdAt;
  });
  Json months = Json::array();
  std::optional<LocalDate> month;
  WideCents sum = 0;
  const auto close = [&] {
    if (month)
      months.back()["sum"] = moneyText(i18n, sum, currency);
  };
  for (const auto* expense : shown) {
    auto day = localDateOf(expense->date);
    day.day = 1;
    if (day != month) {
      close();
      month = day;
      sum = 0;
      months.push_back({{"key", dateText(day).substr(0, 7)},
                        {"label", formatMonthYear(i18n.language(), localMidnight(day))},
                        {"rows", Json::array()}});
    }
    sum += expense->line();
    months.back()["rows"].push_back(expenseRow(*expense, names, i18n, currency));
  }
  close();
  return months;
}

// Sums per project, largest first, each with its share of the largest sum in percent.
Json byProject(const std::vector<const Expense*>& shown, const Names& names, const I18n& i18n,
               Currency currency)
{
  std::map<std::string, WideCents, std::less<>> sums; // "" for expenses without project
  for (const auto* expense : shown)
    sums[expense->projectId.value_or("")] += expense->line();
  struct Bar {
    std::string label;
    WideCents sum;
  };
  std::vector<Bar> bars;
  for (const auto& [projectId, sum] : sums) {
    const auto* project = names.project(projectId.empty() ? std::nullopt : std::optional(projectId));
    bars.push_back({project             ? project->name
                    : projectId.empty() ? i18n.t("expenses.noProject")
                                        : projectId,
                    sum});
  }
  std::ranges::stable_sort(bars, std::greater{}, &Bar::sum);
  const WideCents largest = bars.empty() ? 0 : bars.front().sum;
  Json list = Json::array();
  for (const auto& bar : bars) {
    const WideCents share = largest > 0 && bar.sum > 0 ? (bar.sum * 200 + largest) / (largest * 2) : 0;
    list.push_back({{"label", bar.label},
                    {"amount", moneyText(i18n, bar.sum, currency)},
                    {"percent", static_cast<int>(share)}});
  }
  return list;
}

} // namespace

PeriodKind expensePeriod(std::string_view period)
{
  const auto kind = parsePeriodKind(period);
  return kind == PeriodKind::month || kind == PeriodKind::quarter || kind == PeriodKind::year
             ? *kind
             : PeriodKind::all;
}

std::string effectiveSelection(std::string_view selection, const WorkspaceState& state)
{
  if (selection == std::string(customerPrefix) + std::string(noCustomer))
    return std::string(selection);
  if (selection.starts_with(customerPrefix) &&
      findCustomer(state, std::string(selection.substr(customerPrefix.size()))))
    return std::string(selection);
  if (selection.starts_with(projectPrefix) && findProject(state, selection.substr(projectPrefix.size())))
    return std::string(selection);
  return "all";
}

bool matchesSelection(const Expense& expense, std::string_view selection, const WorkspaceState& state)
{
  return matches(expense, selection, Names(state));
}

std::string moneyText(const I18n& i18n, WideCents cents, Currency currency)
{
  return formatMoneyDecimal(i18n.language(), centsText(cents), currency);
}

Json expensesView(std::span<const Expense> expenses, const ExpenseFilter& filter, const WorkspaceState& state,
                  const I18n& i18n, Time now)
{
  const Names names(state);
  const auto currency = state.company.currency;
  const auto period = expensePeriod(filter.period);
  const auto selection = effectiveSelection(filter.selection, state);
  const auto range = periodRange(period, now);
  std::vector<const Expense*> shown;
  std::vector<const Expense*> refundable;
  for (const auto& expense : expenses) {
    if (!range.contains(expense.date) || !matches(expense, selection, names))
      continue;
    shown.push_back(&expense);
    if (expense.refundable)
      refundable.push_back(&expense);
  }
  Json emptyText = nullptr;
  if (expenses.empty())
    emptyText = i18n.t("expenses.emptyAll");
  else if (shown.empty())
    emptyText = i18n.t("expenses.emptyFiltered");
  Json formProjects = Json::array();
  for (const auto& project : state.projects)
    formProjects.push_back({{"id", project.id}, {"name", project.name}});
  return {
      {"hasExpenses", !expenses.empty()},
      {"period", std::string(name(period))},
      {"selection", selection},
      {"filtered", period != PeriodKind::all || selection != "all"},
      {"choices", selectionChoices(state, i18n)},
      {"figures",
       {{"count", shown.size()},
        {"total", moneyText(i18n, totalOf(std::span<const Expense* const>(shown)), currency)},
        {"refundableTotal",
         moneyText(i18n, totalOf(std::span<const Expense* const>(refundable)), currency)}}},
      {"months", monthGroups(shown, names, i18n, currency)},
      {"byProject", byProject(shown, names, i18n, currency)},
      {"emptyText", std::move(emptyText)},
      {"form",
       {{"today", dateText(localDateOf(now))},
        {"projectId", state.selectedProjectId && findProject(state, *state.selectedProjectId)
                          ? Json(*state.selectedProjectId)
                          : Json(nullptr)},
        {"projects", std::move(formProjects)},
        {"currencySymbol", currencySymbol(currency)},
        {"descriptionLimit", descriptionLimit}}},
  };
}

} // namespace tallyhour::expenses
