/*
 * Tests the expenses plugin in a registry over a store whose selected project p1 belongs to a
 * customer, next to a second project without one. Expenses live as a JSON list under the
 * "expenses" key of the plugin settings. storeExpenses replaces that list and stored reads it
 * back, so tests can set up and inspect data without going through commands. Tests cover
 * registration, the reminder posted by the invoice hook, the add and summary commands, refused
 * input, and how ExpenseBook assigns ids.
 */
#include "plugins/expenses/expenses_plugin.hpp"

#include "core/plugins/registry.hpp"
#include "store_fixture.hpp"

namespace tallyhour::expenses {
namespace {

class ExpensesPlugin : public tallyhour::testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    load(R"({"selectedProjectId": "p1",
             "projects": [{"id": "p1", "name": "Website", "customerId": "c1"}, {"id": "p2", "name": "Internal"}],
             "customers": [{"id": "c1", "name": "ACME"}]})");
    std::vector<PluginManifest> plugins;
    plugins.push_back(expensesPlugin());
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{
            *store, clock, i18n, WorkspaceType::self_managed,
            PluginHost{[this](std::string_view message, std::string_view kind, const Json&) {
              notices.push_back(std::string(kind) + ": " + std::string(message));
            }}},
        std::move(plugins));
    api = *registry->getPluginApi(pluginId);
  }

  // The whole settings object is replaced, so any other keys are dropped.
  void storeExpenses(const Json& list) { ASSERT_TRUE(api->setPluginSettings({{"expenses", list}})); }
  // Answers null when no list is stored, which the refusal test relies on to show that nothing was
  // written.
  Json stored() const { return api->getPluginSettings()->value("expenses", Json()); }

  std::unique_ptr<PluginRegistry> registry;
  PluginApi* api = nullptr;
  std::vector<std::string> notices;
};

TEST_F(ExpensesPlugin, RegistersItsActionPanelAndCommands)
{
  EXPECT_TRUE(registry->getDiagnostics().empty());
  EXPECT_TRUE(registry->isEnabled(pluginId));
  const auto panels = registry->getPanels();
  ASSERT_EQ(panels.size(), 1U);
  EXPECT_EQ(panels[0]["view"], "ExpensesPanel");
  const auto commands = registry->getCommands();
  ASSERT_EQ(commands.size(), 2U);
  // The order of commands is not fixed, so the add command is picked by its id.
  const auto add = commands[0]["id"] == "expense-add" ? commands[0] : commands[1];
  EXPECT_EQ(add["usage"], "expense-add <amount> <description...>");
  EXPECT_EQ(add["label"], "Add expense");
}

TEST_F(ExpensesPlugin, InvoiceReminderCountsTheProjectsRefundableExpenses)
{
  // Record b counts as refundable by default and its comma amount reads as 5.50; c is marked not
  // refundable, d belongs to p2 and e has no project, so the reminder counts a and b: 10 + 5.50 =
  // 15.50.
  storeExpenses(Json::parse(R"([
    {"id": "a", "projectId": "p1", "amount": 10, "refundable": true},
    {"id": "b", "projectId": "p1", "amount": "5,50"},
    {"id": "c", "projectId": "p1", "amount": 7, "refundable": false},
    {"id": "d", "projectId": "p2", "amount": 9},
    {"id": "e", "amount": 3}
  ])"));
  registry->emitHook("invoice:created", {{"invoice", {{"projectId", "p1"}}}});
  EXPECT_EQ(notices,
            std::vector<std::string>{
                "info: 2 refundable expense(s) (€15.50) for this project are not included in the invoice."});
  notices.clear();
  // With only a non-refundable expense left, the hook stays silent.
  storeExpenses(Json::parse(R"([{"id": "c", "projectId": "p1", "amount": 7, "refundable": false}])"));
  registry->emitHook("invoice:created", {{"invoice", {{"projectId", "p1"}}}});
  EXPECT_TRUE(notices.empty());
}

TEST_F(ExpensesPlugin, CommandsSummariseAndAdd)
{
  // The comma amount is accepted, and the words after it are joined with spaces into the
  // description.
  const auto added = registry->executeCommand("expense-add", Json::array({"12,90", "train", "ticket"}), "");
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ(*added, "Expense recorded: €12.90 (train ticket).");
  const auto list = stored();
  ASSERT_EQ(list.size(), 1U);
  // A new expense goes to the selected project, is refundable by default and is dated with the
  // current clock time.
  EXPECT_EQ(list[0]["projectId"], "p1");
  EXPECT_EQ(list[0]["amount"], 12.9);
  EXPECT_EQ(list[0]["refundable"], true);
  EXPECT_EQ(list[0]["date"], clock.now());
  // The summary command also answers to this name, even with surrounding spaces and in upper case.
  EXPECT_EQ(*registry->executeCommand(" SPESEN ", Json::array(), ""), "1 expense(s), total €12.90.");
}

TEST_F(ExpensesPlugin, RefusedAddAnswersTheFormsMessageAndStoresNothing)
{
  struct Case {
    Json args;
    std::string message;
  };
  // Each case is refused with the form's message: amounts that do not parse, including one with a
  // thousands separator, a missing amount, a missing description, and 201 characters against a
  // limit of 200.
  const Case cases[] = {
      {Json::array({"abc", "ticket"}), "Please enter a valid amount."},
      {Json::array({"1.234,56", "ticket"}), "Please enter a valid amount."},
      {Json::array(), "Please enter a valid amount."},
      {Json::array({"5"}), "Please enter a designation."},
      {Json::array({"5", std::string(201, 'x')}), "Please enter at most 200 characters."},
  };
  for (const auto& c : cases) {
    const auto refused = registry->executeCommand("expense-add", c.args, "");
    ASSERT_FALSE(refused) << c.args.dump();
    EXPECT_EQ(refused.error().message, c.message) << c.args.dump();
  }
  // Null shows that none of the refused adds wrote to the settings.
  EXPECT_EQ(stored(), Json());
}

TEST_F(ExpensesPlugin, ARecordWithoutIdKeepsTheIdItWasGivenAndCanBeDeleted)
{
  // The first record has no id, and the other two share the id "x".
  storeExpenses(Json::parse(
      R"([{"amount": 4, "date": "someday"}, {"id": "x", "amount": 1}, {"id": "x", "amount": 2}])"));
  ExpenseBook book(*api);
  const auto first = book.list();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 3U);
  // Listing writes the list back with an id assigned to each record, so the stored JSON matches
  // what was listed.
  EXPECT_EQ(stored(), toJson(*first));
  // After the clock moves on, a fresh book lists the same ids, so assigned ids are stored rather
  // than made again on each read.
  clock.advance(5'000);
  const auto again = ExpenseBook(*api).list();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(ExpenseBook(*api).remove((*first)[0].id), true);
  // Removing the third record leaves the second one, so the listed records carry ids that tell the
  // two "x" entries apart.
  EXPECT_EQ(ExpenseBook(*api).remove((*first)[2].id), true);
  // An unknown id removes nothing and answers false.
  EXPECT_EQ(ExpenseBook(*api).remove("missing"), false);
  EXPECT_EQ(stored(), toJson(std::vector{(*first)[1]}));
}

} // namespace
} // namespace tallyhour::expenses
