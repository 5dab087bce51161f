/*
 * Handles the expenses panel's queries and actions through an ExpenseBook built over the current
 * workspace state, so reads take the settings from the state directly. Each handler returns either
 * the view or a plain result.
 */
#include "billing/expenses/expenses_view.hpp"
#include "plugins/expenses/commands.generated.hpp"
#include "plugins/expenses/expenses_plugin.hpp"

// The expenses panel's commands, declared in commands.json beside this file.
namespace tallyhour::expenses {

Result<Json> commands::handle(PluginCommandContext& context, const QueryExpenses& command)
{
  const auto expenses = TRY(ExpenseBook(context.api, context.state()).list());
  ExpenseWindow window;
  // Offset and limit keep ExpenseWindow's defaults unless the command supplies them.
  window.offset = command.offset.value_or(window.offset);
  window.limit = command.limit.value_or(window.limit);
  return expensesView(expenses, {command.period, command.selection}, window, context.state(), context.i18n,
                      context.clock.now());
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreAddExpense& command)
{
  TRY(ExpenseBook(context.api, context.state())
          .add({.date = command.date,
                .projectId = command.projectId.empty() ? std::nullopt : std::optional(command.projectId),
                .description = command.description,
                .amount = command.amount,
                .quantity = command.quantity,
                .refundable = command.refundable}));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDeleteExpense& command)
{
  // The result is true when an expense was removed and false when the id matched none.
  return Json(TRY(ExpenseBook(context.api, context.state()).remove(command.expenseId)));
}

} // namespace tallyhour::expenses
