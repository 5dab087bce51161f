/*
 * Builds the JSON the expenses page draws. The filter is normalized first (`expensePeriod`,
 * `effectiveSelection`); expenses outside the period range or the selection are dropped, and the
 * rest feed the month-grouped list, the totals and the per-project bars. `Names` and `Texts` are
 * made once per view and passed to the helpers: `Names` maps ids to the workspace's projects and
 * customers, and `Texts` caches formatted texts. A selection is "all", "project:<id>",
 * "customer:<id>" or "customer:none".
 */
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
  // Keys are views of ids inside the state, so the state must stay unchanged while a `Names` is in
  // use; with duplicate ids the first wins.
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

// Any selection that is neither "all" nor "project:" is read as a customer one, so it must come
// from `effectiveSelection`. Expenses without a project match only "all". An unknown project, or
// one without a known customer, counts as customer "none".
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
  // Any currency other than USD shows the euro sign.
  return currency == Currency::USD ? "$" : "€";
}

Json selectionChoices(const WorkspaceState& state, const I18n& i18n)
{
  // The "customer:none" choice always leads the customer list.
  Json customers = Json::array({{{"value", "customer:none"}, {"label", i18n.t("expenses.noCustomer")}}});
  for (const auto& customer : state.customers)
    customers.push_back({{"value", std::string(customerPrefix) + customer.id}, {"label", customer.name}});
  Json projects = Json::array();
  for (const auto& project : state.projects)
    projects.push_back({{"value", std::string(projectPrefix) + project.id}, {"label", project.name}});
  return {{"customers", std::move(customers)}, {"projects", std::move(projects)}};
}

// The texts of amounts, quantities and days, each worked out once per view: lists repeat them.
class Texts {
public:
  Texts(const I18n& i18n, Currency currency)
      : noProject(i18n.t("expenses.noProject")), yes(i18n.t("expenses.yes")), no(i18n.t("expenses.no")),
        i18n_(i18n), currency_(currency)
  {
  }

  const std::string noProject;
  const std::string yes;
  const std::string no;

  const I18n& i18n() const { return i18n_; }

  // Values that fit `Cents` are cached; the node-based map keeps each text in place, so returned
  // references stay valid. A wider value goes into `uncached_`, which the next such call
  // overwrites.
  const std::string& money(WideCents cents)
  {
    const auto key = static_cast<Cents>(cents);
    if (key != cents)
      return uncached_ = moneyText(i18n_, cents, currency_);
    auto [found, fresh] = money_.try_emplace(key);
    if (fresh)
      found->second = moneyText(i18n_, cents, currency_);
    return found->second;
  }

  const std::string& quantity(std::int64_t hundredths)
  {
    auto [found, fresh] = quantities_.try_emplace(hundredths);
    // For example, 250 hundredths are formatted as the number 2.5.
    if (fresh)
      found->second = formatNumber(i18n_.language(), static_cast<double>(hundredths) / 100, 0, 2);
    return found->second;
  }

  // The medium date of the local day an instant falls on.
  const std::string& day(Time instant)
  {
    const auto date = localDateOf(instant);
    // Only the last day is kept. The list is sorted by date, so one day's expenses come in a row
    // and reuse it. The text changes on the next call for another day, so callers copy it before
    // then.
    if (!dayText_ || date != day_) {
      day_ = date;
      dayText_ = formatDateMedium(i18n_.language(), instant);
    }
    return *dayText_;
  }

private:
  const I18n& i18n_;
  Currency currency_;
  std::unordered_map<Cents, std::string> money_;
  std::unordered_map<std::int64_t, std::string> quantities_;
  std::string uncached_;
  LocalDate day_{};
  std::optional<std::string> dayText_;
};

Json expenseRow(const Expense& expense, const std::string& date, const Names& names, Texts& texts)
{
  const auto* project = names.project(expense.projectId);
  const auto* customer = names.customerOf(project);
  Json quantity = nullptr;
  // A quantity of exactly one gets no text. Otherwise, 250 hundredths at 1200 cents show the texts
  // for 2.5 and 12.00 joined by "×".
  if (expense.quantity != oneQuantity)
    quantity = texts.quantity(expense.quantity) + " × " + texts.money(expense.amount);
  Json row = Json::object();
  auto& fields = row.get_ref<Json::object_t&>();
  fields.reserve(8);
  fields.emplace_back("id", expense.id);
  fields.emplace_back("date", date);
  fields.emplace_back("description", expense.description);
  fields.emplace_back("quantity", std::move(quantity));
  // Unknown and missing projects both show the no-project text, with a null customer.
  fields.emplace_back("project", project ? project->name : texts.noProject);
  fields.emplace_back("customer", customer ? Json(customer->name) : Json(nullptr));
  // The amount column holds the line amount, unit amount times quantity.
  fields.emplace_back("amount", texts.money(expense.line()));
  fields.emplace_back("refundable", expense.refundable ? texts.yes : texts.no);
  return row;
}

// The lines of the list, newest first: each month's head (month and year, the month's sum) before its
// expenses. Only the lines in the window are written out; `count` is the number of all of them.
Json listLines(std::vector<const Expense*> shown, const ExpenseWindow& window, const Names& names,
               Texts& texts, std::int64_t& count)
{
  // The vector is a copy, so sorting leaves the caller's order alone. Newest date comes first, and
  // at equal dates the later created comes first.
  std::ranges::sort(shown, [](const Expense* a, const Expense* b) {
    return a->date != b->date ? a->date > b->date : a->createdAt > b->createdAt;
  });
  struct Month {
    LocalDate first;
    Time start;      // local midnight of its first day
    std::size_t end; // index in `shown` after its last expense
    WideCents sum;
  };
  std::vector<Month> months;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // In this order a new month starts once a date falls before the current month's first local
    // midnight; the first expense opens the first month.
    if (months.empty() || shown[i]->date < months.back().start) {
      const auto day = localDateOf(shown[i]->date);
      const LocalDate first{day.year, day.month, 1};
      months.push_back({first, localMidnight(first), i, 0});
    }
    months.back().end = i + 1;
    months.back().sum += shown[i]->line();
  }
  // Each expense and each month head is one line. For example, 3 expenses in March and 2 in
  // February give 7 lines, with heads at 0 and 4.
  count = static_cast<std::int64_t>(shown.size() + months.size());
  // The offset is clamped to 0..count and the limit to what is left, so `end` never passes
  // `count`.
  const std::int64_t offset = std::clamp<std::int64_t>(window.offset, 0, count);
  const std::int64_t end = offset + std::clamp<std::int64_t>(window.limit, 0, count - offset);
  Json lines = Json::array();
  std::int64_t line = 0;
  std::size_t next = 0;
  for (const auto& month : months) {
    if (line >= end)
      break;
    if (line + 1 + static_cast<std::int64_t>(month.end - next) <= offset) { // the whole month lies before
      line += 1 + static_cast<std::int64_t>(month.end - next);
      next = month.end;
      continue;
    }
    // The head counts as a line whether written or not; its label uses the month's newest expense.
    if (line++ >= offset)
      lines.push_back({{"month",
                        {{"key", dateText(month.first).substr(0, 7)},
                         {"label", formatMonthYear(texts.i18n().language(), shown[next]->date)},
                         {"sum", texts.money(month.sum)}}},
                       {"expense", nullptr}});
    for (; next < month.end && line < end; ++next)
      if (line++ >= offset)
        lines.push_back({{"month", nullptr},
                         {"expense", expenseRow(*shown[next], texts.day(shown[next]->date), names, texts)}});
    // Moves to the next month's first expense even when the window ended inside this month; the
    // next round then stops at the check above.
    next = month.end;
  }
  return lines;
}

// Sums per project, largest first, each with its share of the largest sum in percent.
Json byProject(const std::vector<const Expense*>& shown, const Names& names, Texts& texts)
{
  const auto& i18n = texts.i18n();
  // The map is ordered, so bars with equal sums keep the order of their project ids through the
  // stable sort.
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
    // A project id not found in the workspace shows as the id itself.
    bars.push_back({project             ? project->name
                    : projectId.empty() ? i18n.t("expenses.noProject")
                                        : projectId,
                    sum});
  }
  std::ranges::stable_sort(bars, std::greater{}, &Bar::sum);
  const WideCents largest = bars.empty() ? 0 : bars.front().sum;
  Json list = Json::array();
  for (const auto& bar : bars) {
    // Rounded half up to whole percent: largest 3000 and sum 1000 give (200000 + 3000) / 6000 =
    // 33. Zero or negative sums, or a largest that is not positive, give 0.
    const WideCents share = largest > 0 && bar.sum > 0 ? (bar.sum * 200 + largest) / (largest * 2) : 0;
    list.push_back(
        {{"label", bar.label}, {"amount", texts.money(bar.sum)}, {"percent", static_cast<int>(share)}});
  }
  return list;
}

} // namespace

PeriodKind expensePeriod(std::string_view period)
{
  const auto kind = parsePeriodKind(period);
  // Any other or unknown name falls back to all.
  return kind == PeriodKind::month || kind == PeriodKind::quarter || kind == PeriodKind::year
             ? *kind
             : PeriodKind::all;
}

std::string effectiveSelection(std::string_view selection, const WorkspaceState& state)
{
  // "customer:none" needs no lookup. Customer and project selections are kept only while their id
  // exists; anything else becomes "all".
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
  // Builds the id maps anew on each call.
  return matches(expense, selection, Names(state));
}

std::string moneyText(const I18n& i18n, WideCents cents, Currency currency)
{
  return formatMoneyDecimal(i18n.language(), centsText(cents), currency);
}

Json expensesView(std::span<const Expense> expenses, const ExpenseFilter& filter, const ExpenseWindow& window,
                  const WorkspaceState& state, const I18n& i18n, Time now)
{
  const Names names(state);
  const auto currency = state.company.currency;
  Texts texts(i18n, currency);
  const auto period = expensePeriod(filter.period);
  const auto selection = effectiveSelection(filter.selection, state);
  const auto range = periodRange(period, now);
  std::vector<const Expense*> shown;
  std::vector<const Expense*> refundable;
  for (const auto& expense : expenses) {
    // The range comes from `now`. Only expenses inside it that match the selection are shown, and
    // only shown ones count towards the totals and bars.
    if (!range.contains(expense.date) || !matches(expense, selection, names))
      continue;
    shown.push_back(&expense);
    if (expense.refundable)
      refundable.push_back(&expense);
  }
  std::int64_t lineCount = 0;
  Json lines = listLines(shown, window, names, texts, lineCount);
  Json emptyText = nullptr;
  // No expenses at all and none left after filtering get different texts; when some are shown, the
  // text stays null.
  if (expenses.empty())
    emptyText = i18n.t("expenses.emptyAll");
  else if (shown.empty())
    emptyText = i18n.t("expenses.emptyFiltered");
  Json formProjects = Json::array();
  for (const auto& project : state.projects)
    formProjects.push_back({{"id", project.id}, {"name", project.name}});
  // The offset is clamped as in `listLines`, so it names the first line actually sent. `count`
  // counts shown expenses, while `lineCount` also counts month heads. The form preselects a
  // project only while the selected one still exists.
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
      {"lines", std::move(lines)},
      {"offset", std::clamp<std::int64_t>(window.offset, 0, lineCount)},
      {"lineCount", lineCount},
      {"byProject", byProject(shown, names, texts)},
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
