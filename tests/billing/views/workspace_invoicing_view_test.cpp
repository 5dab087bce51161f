/*
 * Tests the workspace invoicing view, which pairs a project list, a billing-data section and the
 * invoice panel for the project named in InvoicingViewInput, as well as the rate parser behind the
 * billing data. Cases cover list order and dimming, when a typed rate may be saved, how the
 * recipient line is taken from a customer address, and which blockers and empty states appear.
 */
#include "billing/views/workspace_invoicing_view.hpp"

#include "../billing_fixture.hpp"

#include <gtest/gtest.h>

namespace tallyhour {
namespace {

using namespace billing_testing;

class WorkspaceInvoicingViewTest : public BillingFixture {
protected:
  // Loads the state and builds the view with the given input; the third argument is left empty in
  // every test.
  Json view(const Json& state, InvoicingViewInput input = {})
  {
    use(state);
    return workspaceInvoicingView(*store, input, {});
  }
};

TEST(ParseRateInput, ReadsAPointOrACommaAndRefusesTheRest)
{
  // A point or a comma may mark decimals and surrounding spaces are ignored; digits past the cent
  // drop away (80.004 reads as 80.0); zero is accepted, but a negative value, empty text, two
  // separators, thousands grouping, a currency sign and "inf" give no value.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"95,5", 95.5},
      {" 80 ", 80.0},
      {"80.004", 80.0},
      {",5", 0.5},
      {"0", 0.0},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"1,5,0", std::nullopt},
      {"1.000,5", std::nullopt},
      {"12 €", std::nullopt},
      {"inf", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parseRateInput(text), expected) << text;
}

TEST_F(WorkspaceInvoicingViewTest, ListsProjectsByOpenBillableTimeThenByNameAndDimsThoseWithout)
{
  // a is open on web, b open on the archived Old, c non-billable on beta, d invoiced on Alpha, and
  // the single invoice belongs to the archived Gone.
  Json state =
      workspace({entry("a", jan5, hour), entry("b", jan5, hour, {{"projectId", "old"}}),
                 entry("c", jan5, 3 * hour, {{"projectId", "beta"}, {"billable", false}}),
                 entry("d", jan5, hour, {{"projectId", "alpha"}, {"invoiced", true}, {"invoiceId", "i1"}})},
                Json::object(), {storedInvoice("0001", 1, {{"projectId", "gone"}})});
  state["projects"].push_back({{"id", "old"}, {"name", "Old"}, {"archived", true}});
  state["projects"].push_back({{"id", "beta"}, {"name", "beta"}});
  state["projects"].push_back({{"id", "alpha"}, {"name", "Alpha"}, {"customerId", "acme"}});
  state["projects"].push_back({{"id", "gone"}, {"name", "Gone"}, {"archived", true}});
  state["projects"].push_back({{"id", "hidden"}, {"name", "Hidden"}, {"archived", true}});
  const Json list = view(state, {.projectId = "beta"})["projects"];
  std::vector<std::string> rows;
  for (const Json& row : list)
    rows.push_back(row["name"].get<std::string>() + " | " + row["customer"].get<std::string>() + " | " +
                   row["open"].get<std::string>() + (row["dimmed"].get<bool>() ? " | dimmed" : "") +
                   (row["selected"].get<bool>() ? " | selected" : ""));
  // Old and Website tie at 1.00 h and sort by name; the dimmed projects without open billable time
  // follow as Alpha, beta, Gone, so names compare regardless of case. Hidden is archived with
  // neither open time nor an invoice and is left out, while the archived Old and Gone stay.
  EXPECT_EQ(rows,
            (std::vector<std::string>{"Old | No customer assigned | 1.00 h open",
                                      "Website | ACME | 1.00 h open", "Alpha | ACME | 0.00 h open | dimmed",
                                      "beta | No customer assigned | 0.00 h open | dimmed | selected",
                                      "Gone | No customer assigned | 0.00 h open | dimmed"}));
}

TEST_F(WorkspaceInvoicingViewTest, TheBillingDataEnableSaveOnlyForAReadableDifferentRate)
{
  struct Case {
    std::optional<std::string> draft;
    Json rate;
    bool canSave;
  };
  // Saving needs a draft that parses and differs from the stored 80: "80,00" parses to that same
  // rate, while "-5" and "" do not parse and leave the rate null.
  const Case cases[] = {{std::nullopt, 80.0, false}, {"80,00", 80.0, false},
                        {"85,5", 85.5, true},        {"0", 0.0, true},
                        {"-5", nullptr, false},      {"", nullptr, false}};
  const Json state = workspace({entry("a", jan5, hour)});
  for (const auto& c : cases) {
    const Json billing = view(state, {.projectId = "web", .rateDraft = c.draft})["billing"];
    EXPECT_EQ(billing["rate"], c.rate) << c.draft.value_or("(stored)");
    EXPECT_EQ(billing["canSave"], c.canSave) << c.draft.value_or("(stored)");
    // rateInput shows the stored rate whatever the draft holds.
    EXPECT_EQ(billing["rateInput"], "80");
  }
  i18n.setLanguage(Language::de);
  Json fractional = state;
  fractional["projects"][0]["hourlyRate"] = 1234.5;
  // In German the decimal comma is used and no thousands separator appears.
  EXPECT_EQ(view(fractional, {.projectId = "web"})["billing"]["rateInput"], "1234,5");
}

TEST_F(WorkspaceInvoicingViewTest, TheRecipientIsTheCustomersFirstAddressLineOrARequestToAssignOne)
{
  struct Case {
    const char* what;
    Json customerId;
    const char* address;
    Json expected;
  };
  // The first case has a leading empty line and padding; the line shown is the first one holding
  // text, trimmed.
  const Case cases[] = {
      {"first line that holds text",
       "acme",
       "\n  Harbour Road 5 \n20457 Hamburg",
       {{"title", "Invoice recipient: ACME"}, {"line", "Harbour Road 5"}}},
      {"no address", "acme", "  ", {{"title", "Invoice recipient: ACME"}, {"line", "No address on file"}}},
      {"no customer",
       nullptr,
       "",
       {{"title", nullptr}, {"line", "Assign a customer to the project in the master data."}}},
  };
  for (const auto& c : cases) {
    Json state = workspace({});
    state["projects"][0]["customerId"] = c.customerId;
    state["customers"][0]["address"] = c.address;
    const Json billing = view(state, {.projectId = "web"})["billing"];
    EXPECT_EQ(billing["title"], "Billing data: Website") << c.what;
    EXPECT_EQ(billing["recipient"], c.expected) << c.what;
    // The edit link leads to the customer when one is assigned and to the project otherwise.
    EXPECT_EQ(billing["edit"], c.customerId.is_null() ? Json({{"kind", "project"}, {"id", "web"}})
                                                      : Json({{"kind", "customer"}, {"id", "acme"}}))
        << c.what;
  }
}

TEST_F(WorkspaceInvoicingViewTest, ThePanelsBlockersPointAtTheBillingDataAndTheMasterData)
{
  const Json entries = Json::array({entry("a", jan5, hour)});
  Json noRate = workspace(entries);
  noRate["projects"][0]["hourlyRate"] = 0;
  Json noCustomer = workspace(entries);
  noCustomer["projects"][0]["customerId"] = nullptr;
  Json noCustomers = noCustomer;
  noCustomers["customers"] = Json::array();
  // Unlike the standalone panel, the workspace panel sends every case to the project with
  // editProject, even when no customers exist at all.
  const std::pair<Json, const char*> cases[] = {
      {noRate, "Enter an hourly rate in the billing data above."},
      {noCustomer, "Assign a customer to the project in the master data."},
      {noCustomers, "Assign a customer to the project in the master data."},
  };
  for (const auto& [state, text] : cases) {
    const Json panel = view(state, {.projectId = "web"})["panel"];
    EXPECT_EQ(panel["blocker"]["text"], text);
    EXPECT_EQ(panel["blocker"]["action"], "editProject") << text;
    EXPECT_EQ(panel["project"]["id"], "web");
  }

  // Without a chosen project there is no billing section and the panel asks for one; the
  // page-level empty state is only for a workspace without projects.
  const Json unchosen = view(workspace(entries));
  EXPECT_EQ(unchosen["billing"], nullptr);
  EXPECT_EQ(unchosen["panel"], Json({{"project", nullptr}, {"empty", "Select a project on the left."}}));
  EXPECT_EQ(unchosen["empty"], nullptr);

  Json none = workspace({});
  none["projects"] = Json::array();
  EXPECT_EQ(view(none)["empty"], Json({{"title", "No projects yet"},
                                       {"text", "Projects come from the master data of this workspace."}}));
}

} // namespace
} // namespace tallyhour
