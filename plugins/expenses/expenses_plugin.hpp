#pragma once

#include "billing/expenses/expense_records.hpp"
#include "core/plugins/manifest.hpp"
#include "core/plugins/plugin_api.hpp"

#include <string_view>
#include <vector>

// The expenses plugin as the shell registers it, and the expense book it keeps in its settings.
namespace tallyhour::expenses {

inline constexpr std::string_view pluginId = "tallyhour.expenses";

PluginManifest expensesPlugin();

// The expenses in the plugin's settings under `expenses`. Every read normalises the stored list;
// what that makes anew (ids, dates, creation times) is stored at once, so it is made only once.
class ExpenseBook {
public:
  // Reads through the Plugin API, which hands out a copy of the settings.
  explicit ExpenseBook(PluginApi& api) : api_(api), ids_(api.clock()) {}
  // Reads the settings in the workspace as it is now, without a copy (the panel's commands).
  ExpenseBook(PluginApi& api, const WorkspaceState& state) : api_(api), state_(&state), ids_(api.clock()) {}

  [[nodiscard]] Result<std::vector<Expense>> list();
  // Adds an expense; a refused input is an error with its code and the form's translated message.
  [[nodiscard]] Result<Expense> add(const ExpenseFields& fields);
  // Removes the expense of that id; false when there is none.
  [[nodiscard]] Result<bool> remove(std::string_view id);

private:
  [[nodiscard]] Result<void> store(std::span<const Expense> expenses);

  PluginApi& api_;
  const WorkspaceState* state_ = nullptr;
  IdGenerator ids_;
};

} // namespace tallyhour::expenses
