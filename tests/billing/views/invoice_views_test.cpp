/*
 * Tests the invoice panel for a selected project and the list of the invoice overview against
 * fixture workspaces. The panel's summary, blockers, selection scope and previous-invoice rows are
 * read from invoicePanelView after the helper selects the "web" project; ordering, selection,
 * paging and badges of the overview come from invoiceOverviewView. The expected texts spell out
 * the rules: open time rounded with the company's mode, amounts in whole cents rounded half up, a
 * blocker with the action that resolves it, and each invoice shown in its own currency.
 */
#include "billing/views/invoice_overview_view.hpp"
#include "billing/views/invoice_panel_view.hpp"

#include "../billing_fixture.hpp"

#include <gtest/gtest.h>

namespace tallyhour {
namespace {

using namespace billing_testing;

class InvoiceViewsTest : public BillingFixture {
protected:
  // Selects the "web" project before loading the state, so every panel call reads that project
  // with the given entry filter.
  Json panel(Json state, EntryFilter filter = {})
  {
    state["selectedProjectId"] = "web";
    use(state);
    return invoicePanelView(*store, filter);
  }
};

TEST_F(InvoiceViewsTest, WithoutProjectOnlyAsksForOne)
{
  Json state = workspace({});
  state["projects"] = Json::array();
  use(state);
  // Without any project the panel holds only a prompt; no summary or blocker keys appear.
  EXPECT_EQ(invoicePanelView(*store, {}),
            Json({{"project", nullptr}, {"empty", "Select a project to invoice."}}));
}

TEST_F(InvoiceViewsTest, RoundsTheOpenTimeOnceWithTheCompanysMode)
{
  const Time openTime = hour + 7 * 60'000; // 1 h 07 min in two entries
  // The expected values follow quarter-hour steps: 67 open minutes give 1.00 h to the nearest step
  // and 1.25 h rounded up; at €80 an hour that is €80.00 or €100.00 net, and with 19 % VAT €95.20
  // or €119.00 gross.
  for (const auto& [mode, billed, amount] : {std::tuple{"nearest", "1.00 h", "€80.00 net · €95.20 gross"},
                                             std::tuple{"up", "1.25 h", "€100.00 net · €119.00 gross"}}) {
    const Json view = panel(workspace({entry("a", jan5, hour), entry("b", jan5 + day, openTime - hour),
                                       entry("c", jan5 + 2 * day, hour / 2, {{"billable", false}})},
                                      {{"roundingMode", mode}}));
    // The unrounded open time still shows: 67 / 60 = 1.1166 h, printed as 1.12 h.
    EXPECT_EQ(view["summary"]["openBillable"], "1.12 h") << mode;
    EXPECT_EQ(view["summary"]["billed"], billed) << mode;
    EXPECT_EQ(view["summary"]["amount"].get<std::string>() + " " +
                  view["summary"]["grossHint"].get<std::string>(),
              amount)
        << mode;
    // The 30 non-billable minutes of entry c are reported apart and kept out of the amount.
    EXPECT_EQ(view["nonBillable"],
              "0.50 h of open time is not billable and will not be included in the invoice.");
    EXPECT_EQ(view["blocker"], nullptr);
    EXPECT_TRUE(view["canCreate"].get<bool>());
  }
}

// Exact halves that a double lands just below still round up; net and gross differ by the VAT in
// whole cents.
TEST_F(InvoiceViewsTest, TheAmountIsExactCentsRoundedHalfUp)
{
  // Each case sets the web project's rate for one open entry; a null grossHint means the view
  // shows no gross line.
  struct Case {
    Time openMs;
    double rate;
    const char* amount;
    Json grossHint;
  };
  const Case cases[] = {
      {hour, 42.5, "€42.50", "net · €50.58 gross"},     // 42.50 × 1.19 = 50.575
      {hour / 4, 80.1, "€20.03", "net · €23.84 gross"}, // 20.025 net, 3.8057 VAT
      {100'000 * hour, 999'999'999.99, "The invoice amount is too large.", nullptr},
  };
  // The last case, 100,000 hours at 999,999,999.99, is about 10^14 euros; the view puts a message
  // in place of the amount and drops the gross hint.
  for (const Case& c : cases) {
    Json state = workspace({entry("a", jan5, c.openMs)});
    state["projects"][0]["hourlyRate"] = c.rate;
    const Json view = panel(state);
    EXPECT_EQ(view["summary"]["amount"], Json(c.amount)) << c.rate;
    EXPECT_EQ(view["summary"]["grossHint"], c.grossHint) << c.rate;
  }
}

TEST_F(InvoiceViewsTest, ShowsTheFirstBlockerAndWhatItAllows)
{
  // Each case leaves one piece of billing setup out and states the blocker text, the action that
  // leads to it and whether a preview is still allowed.
  struct Case {
    const char* what;
    Json state;
    std::string text;
    Json action;
    bool canPreview;
  };
  const Json entries = Json::array({entry("a", jan5, hour)});
  // noCustomer points the project at a customer id that no longer exists while other customers
  // remain; noCustomers also empties the list, which changes the text and sends the user to
  // settings instead of the project editor.
  Json noCustomer = workspace(entries);
  noCustomer["projects"][0]["customerId"] = "deleted";
  Json noCustomers = noCustomer;
  noCustomers["customers"] = Json::array();
  Json noRate = workspace(entries);
  noRate["projects"][0]["hourlyRate"] = 0;
  const Case cases[] = {
      {"company address missing", workspace(entries, {{"address", ""}}),
       "Add your name and address under Settings → Company.", "openSettings", false},
      {"no IBAN: preview works, creation does not", workspace(entries, {{"iban", ""}}),
       "Add your bank details (at least IBAN) under Settings → Invoice.", "openSettings", true},
      {"the customer was deleted, others exist", noCustomer, "Select a customer in the project editor.",
       "editProject", false},
      {"no customers at all", noCustomers,
       "Add a customer under Settings → Customers. Then assign them to the project.", "openSettings", false},
      {"no rate", noRate, "Enter an hourly rate in the project editor.", "editProject", false},
      {"nothing open", workspace({entry("a", jan5, hour, {{"billable", false}})}),
       "No open billable entries.", nullptr, false},
  };
  for (const auto& c : cases) {
    const Json view = panel(c.state);
    EXPECT_EQ(view["blocker"]["text"], c.text) << c.what;
    EXPECT_EQ(view["blocker"]["action"], c.action) << c.what;
    EXPECT_EQ(view["canPreview"], c.canPreview) << c.what;
    // No blocked case may allow creating the invoice, even where a preview is allowed.
    EXPECT_FALSE(view["canCreate"].get<bool>()) << c.what;
  }
}

TEST_F(InvoiceViewsTest, TheSelectionScopeCountsWhatItBills)
{
  const Json state = workspace({entry("a", jan5, hour), entry("b", jan5 + day, hour, {{"billable", false}}),
                                entry("c", jan5 + 2 * day, hour, {{"billable", false}})});
  // Selecting only non-billable entries bills nothing: the scope counts 0 entries, names the 2
  // left out, and the no-open-entries blocker applies.
  const Json onlyNonBillable =
      panel(state, EntryFilter{.selection = std::set<std::string, std::less<>>{"b", "c"}});
  EXPECT_EQ(onlyNonBillable["scope"]["text"], "Only 0 selected entries.");
  EXPECT_EQ(onlyNonBillable["scope"]["skipped"], "2 non-billable ones are left out.");
  EXPECT_EQ(onlyNonBillable["blocker"]["text"], "No open billable entries.");
  EXPECT_FALSE(onlyNonBillable["canCreate"].get<bool>());

  // Of a and b only a is billable, so the scope counts 1 entry and its hour is the open billable
  // time.
  const Json mixed = panel(state, EntryFilter{.selection = std::set<std::string, std::less<>>{"a", "b"}});
  EXPECT_EQ(mixed["scope"]["text"], "Only 1 selected entries.");
  EXPECT_EQ(mixed["summary"]["openBillable"], "1.00 h");
  EXPECT_TRUE(mixed["canCreate"].get<bool>());
  EXPECT_FALSE(mixed["scopeEnded"].get<bool>());

  // An id that matches no entry leaves no open selected entry, so the scope ends and no scope
  // object is shown.
  const Json ended = panel(state, EntryFilter{.selection = std::set<std::string, std::less<>>{"gone"}});
  EXPECT_TRUE(ended["scopeEnded"].get<bool>());
  EXPECT_EQ(ended["scope"], nullptr);
}

TEST_F(InvoiceViewsTest, TheScopeEndsOnlyWhenNoSelectedEntryIsOpenWhateverTheTagFilterHides)
{
  // a and c are open, b is invoiced; the tag filter lets only c through.
  const Json state = workspace({entry("a", jan5, hour), entry("b", jan5 + day, hour, {{"invoiced", true}}),
                                entry("c", jan5 + 2 * day, hour)});
  struct Case {
    const char* what;
    std::set<std::string, std::less<>> selection;
    bool tagFilter;
    bool ended;
    Json text;
  };
  const Case cases[] = {
      {"the filter hides the selected open entry", {"a"}, true, false, "Only 0 selected entries."},
      {"the filter hides the open and the invoiced one", {"a", "b"}, true, false, "Only 0 selected entries."},
      {"the filter shows one selected entry", {"a", "c"}, true, false, "Only 1 selected entries."},
      {"only an invoiced entry is selected", {"b"}, false, true, nullptr},
      {"only an invoiced entry, with the filter", {"b"}, true, true, nullptr},
  };
  for (const auto& c : cases) {
    EntryFilter filter{.selection = c.selection};
    if (c.tagFilter)
      filter.tags = [](const TimeEntry& entry) { return entry.id == "c"; };
    const Json view = panel(state, filter);
    EXPECT_EQ(view["scopeEnded"], c.ended) << c.what;
    // An ended scope has no scope object at all; an active one reports how many selected entries
    // pass the filter, even 0.
    EXPECT_EQ(c.ended ? view["scope"] : view["scope"]["text"], c.text) << c.what;
  }
}

TEST_F(InvoiceViewsTest, PreviousInvoicesCarryTheirLockNotesAndActions)
{
  // Three invoices: 0001 sent, 0002 canceled, and 0003 created last, then sent.
  const Json view = panel(workspace(
      {}, {{"invoiceNumberPrefix", "2026-"}},
      {storedInvoice("2026-0001", 1, {{"sentAt", 1'700'000'100'000}, {"grossTotal", 119}}),
       storedInvoice("2026-0002", 2, {{"createdAt", 1'700'000'200'000}, {"status", "canceled"}}),
       storedInvoice("2026-0003", 3, {{"createdAt", 1'700'000'300'000}, {"sentAt", 1'700'000'400'000}})}));
  const Json& rows = view["invoices"];
  ASSERT_EQ(rows.size(), 3U);
  // Rows run newest first by creation, so 0003 leads; being sent locks it against deletion, which
  // its note states.
  EXPECT_EQ(rows[0]["number"], "2026-0003");
  EXPECT_EQ(rows[0]["lockNote"], "Cannot be deleted: marked as sent");
  EXPECT_FALSE(rows[0]["canDelete"].get<bool>());
  // substr counts bytes, and the middle dot takes two in UTF-8, so the first 21 bytes are exactly
  // "2026-0002 · Canceled".
  EXPECT_EQ(rows[1]["line"].get<std::string>().substr(0, 21), "2026-0002 · Canceled");
  EXPECT_FALSE(rows[1]["canCancel"].get<bool>());
  EXPECT_EQ(rows[1]["lockNote"], nullptr); // not the deletion candidate: no lock note
  // The line for 0001 ends with its gross total of 119, in euros.
  EXPECT_TRUE(rows[2]["line"].get<std::string>().ends_with(" · €119.00"));
}

// An invoice keeps the currency it was written in when the company changes its own later.
TEST_F(InvoiceViewsTest, PreviousInvoicesShowTheirOwnCurrency)
{
  // The workspace's currency is now USD; 0001 has no company data of its own, while 0002 carries a
  // company with USD.
  const Json view = panel(
      workspace({}, {{"invoiceNumberPrefix", "2026-"}, {"currency", "USD"}},
                {storedInvoice("2026-0001", 1, {{"grossTotal", 119}}),
                 storedInvoice("2026-0002", 2,
                               {{"createdAt", 1'700'000'200'000},
                                {"grossTotal", 119},
                                {"company", {{"invoiceNumberPrefix", "2026-"}, {"currency", "USD"}}}})}));
  const Json& rows = view["invoices"];
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0]["number"], "2026-0002");
  // Only the invoice with its own USD company shows dollars; 0001 keeps euros although the
  // workspace's company now uses USD.
  EXPECT_TRUE(rows[0]["line"].get<std::string>().ends_with(" · $119.00")) << rows[0]["line"];
  EXPECT_TRUE(rows[1]["line"].get<std::string>().ends_with(" · €119.00")) << rows[1]["line"];
}

TEST_F(InvoiceViewsTest, TheOverviewOrdersNewestFirstAndNaturallyOnTies)
{
  // 0009 and 0010 share issue date 100; 0008 is older and already sent.
  use(workspace({}, {{"invoiceNumberPrefix", "2026-"}},
                {storedInvoice("2026-0009", 9, {{"issueDate", 100}}),
                 storedInvoice("2026-0010", 10, {{"issueDate", 100}}),
                 storedInvoice("2026-0008", 8, {{"issueDate", 50}, {"sentAt", 60}})}));
  // The second argument acts as a page size, so 100 lists everything here; with no id requested
  // the first row is selected and nothing flashes.
  const Json view = invoiceOverviewView(*store, 100, std::nullopt, std::nullopt);
  std::vector<std::string> numbers;
  for (const Json& row : view["rows"])
    numbers.push_back(row["number"]);
  // On the tie the higher number comes first, then the older 0008.
  EXPECT_EQ(numbers, (std::vector<std::string>{"2026-0010", "2026-0009", "2026-0008"}));
  EXPECT_EQ(view["selectedId"], "stored-2026-0010");
  EXPECT_FALSE(view["flash"].get<bool>());
  // A sent invoice shows the Sent badge and cannot be marked sent again.
  EXPECT_EQ(view["rows"][2]["badges"][0]["text"], "Sent");
  EXPECT_FALSE(view["rows"][2]["canMarkSent"].get<bool>());
  EXPECT_EQ(view["rows"][0]["badges"],
            Json::array({{{"kind", "issued"}, {"text", "Issued"}, {"tooltip", nullptr}}}));

  // Opened for an invoice beyond the first page: the rows reach down to it and it flashes.
  const Json shown = invoiceOverviewView(*store, 1, std::string("stored-2026-0008"), std::nullopt);
  // With a page size of 1, the requested 0008 is the third row, so all three rows are listed to
  // reach it, and total still counts 3.
  EXPECT_EQ(shown["rows"].size(), 3U);
  EXPECT_EQ(shown["selectedId"], "stored-2026-0008");
  EXPECT_TRUE(shown["flash"].get<bool>());
  EXPECT_EQ(shown["total"], 3);

  use(workspace({}));
  EXPECT_EQ(invoiceOverviewView(*store, 100, std::nullopt, std::nullopt)["empty"], "No invoices yet.");
}

} // namespace
} // namespace tallyhour
