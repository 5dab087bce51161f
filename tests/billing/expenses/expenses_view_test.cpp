/*
 * Checks expensesView, which turns an expense list, a period and selection filter, a line window,
 * the workspace's customers and projects, an I18n and the current time into Json for the list
 * screen. The fixture puts the process in Berlin's time zone, so periods are cut at local
 * midnights across the summer-time change in late March. Each test reads back the filtered ids,
 * the month heads with their sums, the totals, the per-project bars and the window of lines.
 */
#include "billing/expenses/expenses_view.hpp"

#include "core/calendar/local_date.hpp"
#include "test_environment.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace tallyhour::expenses {
namespace {

// Days counted on a local calendar with a summer-time change in the first quarter.
class ExpensesView : public ::testing::Test {
protected:
  // zone is constructed before this body runs, so tzset here picks up TZ=Europe/Berlin. p2 has no
  // customer, and p3 names a customer that does not exist.
  ExpensesView()
  {
    ::tzset();
    state.customers = CustomerList{{.id = "c1", .name = "Acme"}};
    state.projects = ProjectList{{.id = "p1", .name = "Website", .customerId = "c1"},
                                 {.id = "p2", .name = "Internal"},
                                 {.id = "p3", .name = "Orphan", .customerId = "gone"}};
  }
  ~ExpensesView() override
  {
    // The ScopedEnv is ended first, so that tzset afterwards re-reads the time-zone setting
    // without it.
    zone.reset();
    ::tzset();
  }

  // Builds an expense dated at the local midnight of day, worth 100 cents unless given otherwise.
  static Expense at(std::string id, LocalDate day, std::optional<std::string> project, Cents amount = 100)
  {
    return {
        .id = std::move(id), .date = localMidnight(day), .projectId = std::move(project), .amount = amount};
  }

  std::optional<tallyhour::testing::ScopedEnv> zone{std::in_place, "TZ", "Europe/Berlin"};
  WorkspaceState state;
  I18n i18n{Language::en};
  // Mid-February 2026: the month is February, the quarter January to March and the year 2026.
  Time now = localInstant({2026, 2, 15}, 12, 0);
};

// The list's lines: "# <month key>" for a month's head, else the expense's id.
std::vector<std::string> lineKeys(const Json& view)
{
  std::vector<std::string> keys;
  for (const auto& line : view["lines"])
    keys.push_back(line["month"].is_null() ? line["expense"]["id"].get<std::string>()
                                           : "# " + line["month"]["key"].get<std::string>());
  return keys;
}

// The expense ids in display order, with the month heads removed.
std::vector<std::string> shownIds(const Json& view)
{
  auto keys = lineKeys(view);
  std::erase_if(keys, [](const std::string& key) { return key.starts_with("# "); });
  return keys;
}

// Shown ids run newest first. The quarter keeps March 31, after the clock change, and drops April
// 1. customer:none takes p2 with no customer, p3 with a vanished one and the unknown project, but
// not the expense without a project. A selection naming an unknown project or customer falls back
// to "all", as view["selection"] reports, and the "week" case lists all seven.
TEST_F(ExpensesView, FiltersByLocalPeriodAndSelection)
{
  const std::vector<Expense> expenses = {
      at("q1-last", {2026, 3, 31}, "p1"),    at("q2-first", {2026, 4, 1}, "p1"),
      at("q1-first", {2026, 1, 1}, "p2"),    at("general", {2026, 2, 1}, std::nullopt),
      at("orphan", {2026, 2, 2}, "p3"),      at("lost-project", {2026, 2, 3}, "deleted"),
      at("last-year", {2025, 12, 31}, "p1"),
  };
  struct Case {
    std::string period;
    std::string selection;
    std::string effective;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"quarter", "all", "all", {"q1-last", "lost-project", "orphan", "general", "q1-first"}},
      {"month", "all", "all", {"lost-project", "orphan", "general"}},
      {"year", "project:p1", "project:p1", {"q2-first", "q1-last"}},
      {"all", "customer:c1", "customer:c1", {"q2-first", "q1-last", "last-year"}},
      {"all", "customer:none", "customer:none", {"lost-project", "orphan", "q1-first"}},
      {"all",
       "project:deleted",
       "all",
       {"q2-first", "q1-last", "lost-project", "orphan", "general", "q1-first", "last-year"}},
      {"week",
       "customer:gone",
       "all",
       {"q2-first", "q1-last", "lost-project", "orphan", "general", "q1-first", "last-year"}},
  };
  for (const auto& c : cases) {
    const auto view = expensesView(expenses, {c.period, c.selection}, {}, state, i18n, now);
    EXPECT_EQ(view["selection"], c.effective) << c.period << " " << c.selection;
    EXPECT_EQ(shownIds(view), c.ids) << c.period << " " << c.selection;
  }
}

// Line amounts: a is 1290 × 3.00 = 3870, b is 35 × 1.5 = 52.5 → 53, and c is 1 × 0.5 → 1, for a
// total of 3924 or €39.24. b is not refundable, leaving 3871 or €38.71. February's head sums a and
// b to 3923. Bars are scaled to the largest: Website's 3870 is 100, and No project's 53 / 3870 ≈
// 1.4 shows as 1.
TEST_F(ExpensesView, ShowsFiguresMonthsAndRows)
{
  std::vector<Expense> expenses = {at("a", {2026, 2, 3}, "p1", 1290),
                                   at("b", {2026, 2, 10}, std::nullopt, 35), at("c", {2026, 1, 20}, "p2", 1)};
  expenses[0].quantity = 300;
  expenses[1].quantity = 150;
  expenses[1].refundable = false;
  expenses[2].quantity = 50;
  const auto view = expensesView(expenses, {}, {}, state, i18n, now);
  EXPECT_EQ(view["figures"], Json::parse(R"({"count": 3, "total": "€39.24", "refundableTotal": "€38.71"})"));
  EXPECT_EQ(lineKeys(view), (std::vector<std::string>{"# 2026-02", "b", "a", "# 2026-01", "c"}));
  EXPECT_EQ(view["lineCount"], 5);
  const auto& lines = view["lines"];
  EXPECT_EQ(lines[0]["month"],
            Json::parse(R"({"key": "2026-02", "label": "February 2026", "sum": "€39.23"})"));
  EXPECT_EQ(lines[3]["month"]["label"], "January 2026");
  EXPECT_EQ(lines[1]["expense"], Json::parse(R"({"id": "b", "date": "Feb 10, 2026", "description": "",
      "quantity": "1.5 × €0.35", "project": "No project", "customer": null, "amount": "€0.53",
      "refundable": "No"})"));
  EXPECT_EQ(lines[2]["expense"]["customer"], "Acme");
  EXPECT_EQ(lines[2]["expense"]["quantity"], "3 × €12.90");
  EXPECT_EQ(view["byProject"][0], Json::parse(R"({"label": "Website", "amount": "€38.70", "percent": 100})"));
  EXPECT_EQ(view["byProject"][1], Json::parse(R"({"label": "No project", "amount": "€0.53", "percent": 1})"));
  EXPECT_EQ(view["emptyText"], nullptr);
  EXPECT_FALSE(view["filtered"]);
}

// The seven lines are three month heads and four expenses, and the window {offset, limit} picks
// from them. A negative offset is read as 0, one past the end as the line count 7, and lineCount
// always reports all seven.
TEST_F(ExpensesView, WritesOnlyTheLinesOfTheWindow)
{
  const std::vector<Expense> expenses = {at("a", {2026, 2, 3}, "p1"), at("b", {2026, 2, 1}, "p1"),
                                         at("c", {2026, 1, 9}, "p2"), at("d", {2025, 12, 5}, "p2")};
  struct Case {
    ExpenseWindow window;
    std::int64_t offset;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {{0, 2}, 0, {"# 2026-02", "a"}},
      {{2, 3}, 2, {"b", "# 2026-01", "c"}},
      {{3, 100}, 3, {"# 2026-01", "c", "# 2025-12", "d"}},
      {{6, 5}, 6, {"d"}},
      {{7, 5}, 7, {}},
      {{-4, 1}, 0, {"# 2026-02"}},
      {{50, 5}, 7, {}},
  };
  for (const auto& c : cases) {
    const auto view = expensesView(expenses, {}, c.window, state, i18n, now);
    EXPECT_EQ(lineKeys(view), c.keys) << c.window.offset << "+" << c.window.limit;
    EXPECT_EQ(view["offset"], c.offset) << c.window.offset << "+" << c.window.limit;
    EXPECT_EQ(view["lineCount"], 7);
  }
  // A month head shows the sum of all its expenses, also of those beyond the window.
  EXPECT_EQ(expensesView(expenses, {}, {0, 1}, state, i18n, now)["lines"][0]["month"]["sum"], "€2.00");
}

// With no sum above zero, every bar is 0 percent. A filter that leaves nothing gives a different
// empty text from an empty list and sets filtered.
TEST_F(ExpensesView, EmptyTextsAndBarsWithoutAPositiveSum)
{
  EXPECT_EQ(expensesView({}, {}, {}, state, i18n, now)["emptyText"], "No expenses recorded yet.");
  const std::vector<Expense> refunds = {at("a", {2026, 2, 3}, "p1", -500), at("b", {2024, 2, 3}, "p2", 0)};
  const auto all = expensesView(refunds, {}, {}, state, i18n, now);
  for (const auto& bar : all["byProject"])
    EXPECT_EQ(bar["percent"], 0) << bar.dump();
  const auto none = expensesView(refunds, {"month", "project:p2"}, {}, state, i18n, now);
  EXPECT_EQ(none["emptyText"], "No expenses for this period or project.");
  EXPECT_TRUE(none["filtered"]);
}

// Thirty lines of 99'999'999'999 × 1'000'000 cents total 2'999'999'999'970'000'000 cents, which is
// shown to the cent with thousands grouping.
TEST_F(ExpensesView, TotalsOfHugeListsStayExact)
{
  std::vector<Expense> many(30, at("x", {2026, 2, 3}, "p1", 99'999'999'999));
  for (auto& expense : many)
    expense.quantity = quantityLimit;
  EXPECT_EQ(expensesView(many, {}, {}, state, i18n, now)["figures"]["total"], "€29,999,999,999,700,000.00");
}

} // namespace
} // namespace tallyhour::expenses
