#pragma once

#include "billing/expenses/expense_records.hpp"
#include "core/i18n/i18n.hpp"
#include "core/model/model.hpp"
#include "core/timesheet/period.hpp"

#include <cstdint>
#include <span>
#include <string>

// What the expenses panel shows: the filters, figures, monthly list, ranking by project and the
// form's choices, all worked out here; the panel only draws them.
namespace tallyhour::expenses {

// The panel's filter as the page holds it: a period (`month`, `quarter`, `year`, `all`) and a
// selection (`all`, `customer:<id>`, `customer:none`, `project:<id>`).
struct ExpenseFilter {
  std::string period = "all";
  std::string selection = "all";
};

// The period, `all` unless it names one of the four.
PeriodKind expensePeriod(std::string_view period);
// The selection, `all` unless it is well formed and names a project or customer that exists.
std::string effectiveSelection(std::string_view selection, const WorkspaceState& state);
// Whether an expense passes a (effective) selection: one without project only `all`; one with a
// project the choice of that project and of its customer (`none` when it has no existing one).
bool matchesSelection(const Expense& expense, std::string_view selection, const WorkspaceState& state);

// The lines of the list the page draws now: month heads and expenses, `limit` of them from `offset`.
struct ExpenseWindow {
  std::int64_t offset = 0;
  std::int64_t limit = 100;
};

// The panel's view model (the `ExpensesView` bridge type).
Json expensesView(std::span<const Expense> expenses, const ExpenseFilter& filter, const ExpenseWindow& window,
                  const WorkspaceState& state, const I18n& i18n, Time now);

// An amount of whole cents as currency in the interface language.
std::string moneyText(const I18n& i18n, WideCents cents, Currency currency);

} // namespace tallyhour::expenses
