/*
 * Registers the expenses plugin and implements ExpenseBook, which keeps the expense list as JSON
 * under the settings key "expenses". The summary and add commands and the invoice:created hook all
 * read through ExpenseBook::list. That call normalises the stored list and stores it again
 * whenever normalising changed anything. add and remove then change the list and call store, which
 * rewrites only the expenses key. A book built with a workspace state reads the settings from that
 * state, and otherwise from the Plugin API.
 */
#include "plugins/expenses/expenses_plugin.hpp"

#include "billing/expenses/expenses_view.hpp"
#include "core/base/join.hpp"

namespace tallyhour::expenses {
namespace {

constexpr std::string_view settingsKey = "expenses";

// This plugin's settings in the workspace's state, by reference.
const Json& pluginSettings(const WorkspaceState& state)
{
  static const Json none = Json::object();
  const Json& all = *state.plugins.settings;
  const auto found = all.find(pluginId);
  return found == all.end() ? none : *found;
}

Currency workspaceCurrency(PluginApi& api)
{
  const auto currency = api.getCompany().value("currency", std::string());
  // Only the company currency "USD" selects dollars; any other value, or none, gives euros.
  return currency == "USD" ? Currency::USD : Currency::EUR;
}

// The words of a command line: texts as they are, numbers in their shortest form.
std::vector<std::string> commandWords(const Json& args)
{
  std::vector<std::string> words;
  if (!args.is_array())
    return words;
  // Arguments that are neither text nor numbers are dropped, so [12.5, "train", null] gives "12.5"
  // and "train".
  for (const auto& arg : args)
    if (arg.is_string())
      words.push_back(arg.get<std::string>());
    else if (arg.is_number())
      words.push_back(arg.dump());
  return words;
}

[[nodiscard]] Result<Json> summaryCommand(const CommandContext&, PluginApi& api)
{
  const auto expenses = TRY(ExpenseBook(api).list());
  return Json(api.i18n().t("expenses.summaryAnswer",
                           {{"count", std::to_string(expenses.size())},
                            {"total", moneyText(api.i18n(), totalOf(expenses), workspaceCurrency(api))}}));
}

[[nodiscard]] Result<Json> addCommand(const CommandContext& context, PluginApi& api)
{
  const auto words = commandWords(context.args);
  // The new expense goes to the project selected in the app when the snapshot holds a string id
  // there, and otherwise to no project.
  const auto selected = api.getStateSnapshot().value("selectedProjectId", Json());
  const ExpenseFields fields{
      .date = api.clock().now(),
      .projectId = selected.is_string() ? std::optional(selected.get<std::string>()) : std::nullopt,
      .description = words.empty() ? std::string() : joinNonEmpty({words.begin() + 1, words.end()}, " "),
      .amount = words.empty() ? Json() : Json(words.front()),
      .quantity = Json(),
      .refundable = true};
  // A refused input comes back from ExpenseBook::add as its code and the translated form message.
  const auto added = TRY(ExpenseBook(api).add(fields));
  return Json(api.i18n().t("expenses.addAnswer",
                           {{"amount", moneyText(api.i18n(), added.line(), workspaceCurrency(api))},
                            {"description", added.description}}));
}

// Reminds that a new invoice leaves the project's refundable expenses out.
[[nodiscard]] Result<Json> invoiceCreated(const Json& event, PluginApi& api)
{
  const auto invoice = event.value("invoice", Json::object());
  // An invoice without a string project id gets no reminder.
  const auto projectId = invoice.is_object() ? invoice.value("projectId", Json()) : Json();
  if (!projectId.is_string())
    return Json(nullptr);
  const auto found = refundableOf(TRY(ExpenseBook(api).list()), projectId.get<std::string>());
  // No notice is shown when the project has no refundable expenses.
  if (found.empty())
    return Json(nullptr);
  const auto message = api.i18n().t(
      "expenses.hookNotice", {{"count", std::to_string(found.size())},
                              {"total", moneyText(api.i18n(), totalOf(found), workspaceCurrency(api))}});
  api.showNotice(message, "info", Json::object());
  return Json(message);
}

} // namespace

PluginManifest expensesPlugin()
{
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "expenses.name"},
      {"version", "0.15.23"},
      {"workspaceTypes", Json::array({"self_managed"})},
      {"enabledByDefault", true},
      {"descriptionKey", "expenses.description"},
      {"icon", "receipt"},
      {"guideTopicId", "expenses"},
      {"headerActions", Json::array({{{"id", "open-expenses"},
                                      {"labelKey", "expenses.openExpenses"},
                                      {"icon", "receipt"},
                                      {"panelId", "expenses"},
                                      {"helpId", "tallyhour.expenses.open"},
                                      {"order", 40}}})},
      {"panels", Json::array({{{"id", "expenses"},
                               {"titleKey", "expenses.panelTitle"},
                               {"icon", "receipt"},
                               {"view", "ExpensesPanel"},
                               {"wide", true},
                               {"contentLayout", "workspace"}}})},
      {"commands", Json::array({{{"id", "expenses"},
                                 {"aliases", Json::array({"spesen"})},
                                 {"labelKey", "expenses.summaryLabel"},
                                 {"descriptionKey", "expenses.summaryDescription"}},
                                {{"id", "expense-add"},
                                 {"labelKey", "expenses.addLabel"},
                                 {"descriptionKey", "expenses.addDescription"},
                                 {"usage", "expense-add <amount> <description...>"}}})},
  };
  PluginCode code;
  code.commands.emplace("expenses", summaryCommand);
  code.commands.emplace("expense-add", addCommand);
  code.hooks.emplace("invoice:created", invoiceCreated);
  return PluginManifest{.manifest = std::move(manifest), .code = std::move(code)};
}

Result<std::vector<Expense>> ExpenseBook::list()
{
  // Missing or non-object settings read as an empty expense list. readExpenses gets the clock's
  // time and the id generator for what it makes anew.
  const auto read = [&](const Json& settings) {
    static const Json none = Json::array();
    const auto found = settings.is_object() ? settings.find(settingsKey) : settings.end();
    return readExpenses(found == settings.end() ? none : *found, api_.clock().now(), ids_);
  };
  // The state's settings are read by reference; without a state, the API's copy is fetched, and a
  // failure to fetch is returned.
  auto expenses = state_ ? read(pluginSettings(*state_)) : read(TRY(api_.getPluginSettings()));
  // What normalising made anew is stored at once, so later reads see the same ids and times.
  if (expenses.changed)
    TRY(store(expenses.expenses));
  return std::move(expenses.expenses);
}

Result<Expense> ExpenseBook::add(const ExpenseFields& fields)
{
  // The list is read, and stored normalised if needed, before the new expense is made.
  auto expenses = TRY(list());
  auto made = makeExpense(fields, api_.clock().now(), ids_);
  if (!made) {
    const auto& code = made.error().code;
    // Maps the refusal's code to its form message; any code other than the two description errors
    // shows the invalid-amount message.
    const auto key = code == errorDescriptionRequired  ? "expenses.descriptionRequired"
                     : code == errorDescriptionTooLong ? "expenses.descriptionTooLong"
                                                       : "expenses.invalidAmount";
    return fail(code, api_.i18n().t(key));
  }
  expenses.push_back(*made);
  TRY(store(expenses));
  return *made;
}

Result<bool> ExpenseBook::remove(std::string_view id)
{
  auto expenses = TRY(list());
  // Nothing is stored when no expense has that id.
  if (!removeExpense(expenses, id))
    return false;
  TRY(store(expenses));
  return true;
}

Result<void> ExpenseBook::store(std::span<const Expense> expenses)
{
  // The plugin's other settings stay as they are.
  Json settings = Json::object();
  // Every key except expenses is copied from the current settings, so the plugin's other data
  // survives the write.
  const auto keepOthers = [&](const Json& current) {
    if (current.is_object())
      for (const auto& [key, value] : current.items())
        if (key != settingsKey)
          settings[key] = value;
  };
  if (state_)
    keepOthers(pluginSettings(*state_));
  else
    keepOthers(TRY(api_.getPluginSettings()));
  // The expenses key is always written from the given list, replacing what was stored under it.
  settings[std::string(settingsKey)] = toJson(expenses);
  TRY(api_.setPluginSettings(std::move(settings)));
  return {};
}

} // namespace tallyhour::expenses
