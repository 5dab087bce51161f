/*
 * Tests for the invoice store's billing operations, run against workspaces that the billing
 * fixture builds from entries, company settings and stored invoices. Each test calls use() to load
 * a state and get the billing facade, then drives create, preview, cancel, discard and mark-sent
 * through it. Results are checked against the store's state, the hooks that fired, and the invoice
 * index, which has to stay equal to one rebuilt from the invoice list. A few checks compare two
 * routes to the same answer: index against list for the next free number, and activity groups
 * against invoice totals.
 */
#include "billing/invoices/invoice_store.hpp"

#include "billing/invoices/invoice_math.hpp"
#include "billing/money/money.hpp"
#include "core/company/invoice_numbers.hpp"
#include "core/json/json.hpp"

#include "../billing_fixture.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace tallyhour {
namespace {

using namespace billing_testing;

// Adds nothing to BillingFixture; it exists so these tests share the fixture's store, clock, hooks
// and changes under one suite name.
class InvoiceStoreTest : public BillingFixture {};

TEST_F(InvoiceStoreTest, CreatesTheRecordInItsFieldOrderAndLocksTheEntries)
{
  // Entry "c" is marked non-billable, so only "a" and "b" should be invoiced and locked. "a"
  // carries a note and an activity, and "b" has neither, so the two line items cover both
  // description paths.
  auto& billing = use(
      workspace({entry("a", jan5, hour, {{"note", "Layout"}, {"activityId", "design"}}),
                 entry("b", jan5 + day, hour / 2), entry("c", jan5 + 2 * day, hour, {{"billable", false}})}));
  const auto invoice = billing.createInvoice("web", {});
  ASSERT_TRUE(invoice.has_value()) << invoice.error().message;
  std::vector<std::string> keys;
  // Iteration follows the record's insertion order, so this list checks the exact field order of a
  // created record. That order includes canceledAt and sentAt, which are present on a fresh
  // invoice.
  for (const auto& [key, value] : invoice->items())
    keys.push_back(key);
  const std::vector<std::string> expected{"id",
                                          "seq",
                                          "number",
                                          "projectId",
                                          "projectName",
                                          "issueDate",
                                          "serviceFrom",
                                          "serviceTo",
                                          "hourlyRate",
                                          "smallBusiness",
                                          "vatRate",
                                          "roundingMode",
                                          "totalDurationMs",
                                          "billableMs",
                                          "billableHours",
                                          "netTotal",
                                          "vatAmount",
                                          "grossTotal",
                                          "status",
                                          "canceledAt",
                                          "sentAt",
                                          "paymentTermDays",
                                          "invoiceInlineItemLimit",
                                          "company",
                                          "customer",
                                          "lineItems",
                                          "activityGroups",
                                          "entryIds",
                                          "createdAt"};
  EXPECT_EQ(keys, expected);
  // With no prefix configured the number is the counter padded to four digits, so the first
  // invoice is "0001".
  EXPECT_EQ((*invoice)["number"], "0001");
  EXPECT_EQ((*invoice)["status"], "issued");
  EXPECT_EQ((*invoice)["entryIds"], Json({"a", "b"}));
  EXPECT_EQ((*invoice)["serviceFrom"], jan5);
  EXPECT_EQ((*invoice)["serviceTo"], jan5 + day);
  // One hour for "a" plus half an hour for "b" gives 1.5 hours, and "c" adds nothing. At 120 net
  // that is 80 per hour; 19 % of 120 is 22.8, and the gross is 142.8.
  EXPECT_EQ((*invoice)["billableMs"], 3 * hour / 2);
  EXPECT_DOUBLE_EQ((*invoice)["netTotal"].get<double>(), 120);
  EXPECT_DOUBLE_EQ((*invoice)["vatAmount"].get<double>(), 22.8);
  EXPECT_DOUBLE_EQ((*invoice)["grossTotal"].get<double>(), 142.8);
  EXPECT_EQ((*invoice)["customer"]["name"], "ACME");
  const Json& first = (*invoice)["lineItems"][0];
  EXPECT_EQ(first["description"], "Layout");
  EXPECT_EQ(first["activityName"], "Design");
  // An entry without a note gets the default description, and without an activity its activityId
  // is null.
  EXPECT_EQ((*invoice)["lineItems"][1]["description"], "Work time");
  EXPECT_EQ((*invoice)["lineItems"][1]["activityId"], nullptr);

  for (const char* id : {"a", "b"}) {
    const TimeEntry* locked = store->findEntry(id);
    EXPECT_TRUE(locked->invoiced);
    EXPECT_EQ(locked->invoiceId, (*invoice)["id"].get<std::string>());
  }
  EXPECT_FALSE(store->findEntry("c")->invoiced);
  // Creating an invoice consumes a number, so the company counter moves from 1 to 2.
  EXPECT_EQ(store->state().company.nextInvoiceNumber, 2);
  EXPECT_EQ(store->state().invoices.size(), 1U);
  ASSERT_EQ(hooks.size(), 1U);
  EXPECT_EQ(hooks[0].first, "invoice:created");
  // The hook payload carries the same record that createInvoice returned.
  EXPECT_EQ(hooks[0].second["invoice"], *invoice);
  // The index follows the change, so the next number moves on.
  EXPECT_EQ(store->invoiceIndex().nextFreeNumber(""), 2);
  // After creation only the non-billable "c" is still open for the project, and no open billable
  // entry remains.
  EXPECT_EQ(openEntries(*store, "web", OpenEntries::all).size(), 1U);
  EXPECT_TRUE(openEntries(*store, "web", OpenEntries::billable).empty());
}

TEST_F(InvoiceStoreTest, BuildsTheAmountsOfTheEdgeCases)
{
  struct Case {
    const char* what;
    Time durationMs;
    double rate;
    Json company;
    Time billableMs;
    double net, vat, gross, vatRate;
  };
  // Amounts are checked as doubles but come out of cent rounding. For example, 0.35 at 19 % is
  // 0.0665 and becomes 0.07, giving 0.42 gross. The "up" case bills the started quarter: 900,000
  // ms at 80 per hour is 20 net, 3.8 VAT and 23.8 gross.
  const Case cases[] = {
      {"7 min 29.999 s is billed as nothing and still created", 449'999, 80, Json::object(), 0, 0, 0, 0, 19},
      {"rounding up bills the started quarter",
       449'999,
       80,
       {{"roundingMode", "up"}},
       hour / 4,
       20,
       3.8,
       23.8,
       19},
      {"100.00 at 19 %", hour, 100, Json::object(), hour, 100, 19, 119, 19},
      {"0.35 at 19 %: 0.0665 rounds to 0.07", hour / 4, 1.4, Json::object(), hour / 4, 0.35, 0.07, 0.42, 19},
      // Exact halves that a double lands just below.
      {"42.50 at 19 %: 8.075 rounds to 8.08", hour, 42.5, Json::object(), hour, 42.5, 8.08, 50.58, 19},
      {"42.50 at 7 %: 2.975 rounds to 2.98", hour, 42.5, {{"vatRate", 7}}, hour, 42.5, 2.98, 45.48, 7},
      {"a quarter hour at 80.10: 20.025 rounds to 20.03", hour / 4, 80.1, Json::object(), hour / 4, 20.03,
       3.81, 23.84, 19},
      {"a small business charges no VAT",
       hour,
       100,
       {{"smallBusiness", true}, {"vatRate", 19}},
       hour,
       100,
       0,
       100,
       0},
  };
  for (const auto& c : cases) {
    Json state = workspace({entry("a", jan5, c.durationMs)}, c.company);
    state["projects"][0]["hourlyRate"] = c.rate;
    auto& billing = use(state);
    const auto invoice = billing.createInvoice("web", {});
    ASSERT_TRUE(invoice.has_value()) << c.what;
    EXPECT_EQ((*invoice)["billableMs"], c.billableMs) << c.what;
    EXPECT_DOUBLE_EQ((*invoice)["netTotal"].get<double>(), c.net) << c.what;
    EXPECT_DOUBLE_EQ((*invoice)["vatAmount"].get<double>(), c.vat) << c.what;
    EXPECT_DOUBLE_EQ((*invoice)["grossTotal"].get<double>(), c.gross) << c.what;
    EXPECT_DOUBLE_EQ((*invoice)["vatRate"].get<double>(), c.vatRate) << c.what;
  }
}

TEST_F(InvoiceStoreTest, RefusesWhatCannotBeInvoicedAndChangesNothing)
{
  struct Case {
    const char* what;
    Json state;
    std::string projectId;
    EntryFilter filter;
    std::string message;
  };
  Json noRate = workspace({entry("a", jan5, hour)});
  noRate["projects"][0]["hourlyRate"] = 0;
  Json noCustomer = workspace({entry("a", jan5, hour)});
  noCustomer["projects"][0].erase("customerId");
  Json invoicedOnly = workspace({entry("a", jan5, hour, {{"invoiced", true}, {"invoiceId", "x"}})});
  Json absurdRate = workspace({entry("a", jan5, hour)});
  // A rate too large to hold as cents is refused with the same message as a missing rate.
  absurdRate["projects"][0]["hourlyRate"] = 1e17; // read as no rate, never as a negative total
  // 100,000 hours at almost a billion per hour exceeds what an amount can hold, so creation must
  // fail instead of wrapping.
  Json tooMuch = workspace({entry("a", jan5, 100'000 * hour)});
  tooMuch["projects"][0]["hourlyRate"] = 999'999'999.99;
  // Each state triggers exactly one refusal. Preview and create must give the same message, as the
  // loop below checks.
  const Case cases[] = {
      {"unknown project", workspace({entry("a", jan5, hour)}), "nope", {}, "The project was not found."},
      {"no company address",
       workspace({entry("a", jan5, hour)}, {{"address", "  "}}),
       "web",
       {},
       "Please fill in your company details (name and address) first."},
      {"no rate", noRate, "web", {}, "No hourly rate is set for this project."},
      {"a rate of 10^17", absurdRate, "web", {}, "No hourly rate is set for this project."},
      {"more cents than an amount holds", tooMuch, "web", {}, "The invoice amount is too large."},
      {"a VAT rate of 10^20",
       workspace({entry("a", jan5, hour)}, {{"vatRate", 1e20}}),
       "web",
       {},
       "The invoice amount is too large."},
      {"a VAT rate of -10^20",
       workspace({entry("a", jan5, hour)}, {{"vatRate", -1e20}}),
       "web",
       {},
       "The invoice amount is too large."},
      {"no customer", noCustomer, "web", {}, "No customer is assigned to this project."},
      {"nothing open", invoicedOnly, "web", {}, "There are no open billable entries to invoice."},
      {"a selection of non-billable entries only",
       workspace({entry("a", jan5, hour, {{"billable", false}}), entry("b", jan5 + day, hour)}), "web",
       EntryFilter{.selection = std::set<std::string, std::less<>>{"a"}},
       "There are no open billable entries to invoice."},
  };
  // A fresh state is loaded per case. expectRefused asserts the call failed, and the empty hooks
  // show that neither call emitted anything.
  for (const auto& c : cases) {
    auto& billing = use(c.state);
    const Error previewError = expectRefused([&] { return billing.previewInvoice(c.projectId, c.filter); });
    EXPECT_EQ(previewError.message, c.message) << c.what;
    const Error createError = expectRefused([&] { return billing.createInvoice(c.projectId, c.filter); });
    EXPECT_EQ(createError.message, c.message) << c.what;
    EXPECT_TRUE(hooks.empty()) << c.what;
  }
}

TEST_F(InvoiceStoreTest, TheFilterNarrowsToSelectedAndTagMatchingEntries)
{
  auto& billing = use(
      workspace({entry("a", jan5, hour), entry("b", jan5 + day, hour), entry("c", jan5 + 2 * day, hour)}));
  // Both conditions apply at once: the selection admits "b" and "c", and the tag predicate rejects
  // "b", so only "c" is invoiced.
  const EntryFilter filter{.tags = [](const TimeEntry& e) { return e.id != "b"; },
                           .selection = std::set<std::string, std::less<>>{"b", "c"}};
  const auto invoice = billing.createInvoice("web", filter);
  ASSERT_TRUE(invoice.has_value());
  EXPECT_EQ((*invoice)["entryIds"], Json({"c"}));
  EXPECT_FALSE(store->findEntry("a")->invoiced);
}

TEST_F(InvoiceStoreTest, APreviewShowsTheNumberTheCreationGetsAndChangesNothing)
{
  auto& billing = use(
      workspace({entry("a", jan5, hour), entry("b", jan5 + day, hour)}, {{"invoiceNumberPrefix", "2026-"}}));
  // The whole workspace state is copied before the preview so that it can be compared afterwards.
  // An empty changes list shows the preview recorded no change either.
  const WorkspaceState before = store->state();
  const auto preview = billing.previewInvoice("web", {});
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(store->state(), before);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ((*preview)["id"], "invoice-preview-web");
  EXPECT_EQ((*preview)["preview"], true);
  EXPECT_EQ((*preview)["status"], "draft");
  // "preview" must be the second key, directly after "id", in the returned record.
  EXPECT_EQ(std::next(preview->begin()).key(), "preview");

  // Creating from only "a" still receives the number the full preview showed, because a preview
  // does not consume its number.
  const auto created =
      billing.createInvoice("web", EntryFilter{.selection = std::set<std::string, std::less<>>{"a"}});
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ((*created)["number"], (*preview)["number"]);
  EXPECT_FALSE(created->contains("preview"));
  const auto next = billing.previewInvoice("web", {});
  ASSERT_TRUE(next.has_value());
  // The counter advanced after creation, so the next preview shows the following number in the
  // same prefix.
  EXPECT_EQ((*next)["number"], "2026-0002");
}

TEST_F(InvoiceStoreTest, NumbersNeverRepeatWithinARange)
{
  struct Case {
    const char* what;
    Json company;
    std::vector<Json> invoices;
    std::string number;
    std::int64_t next;
  };
  // The next number is the larger of the company setting and one past the highest used number
  // within the current prefix; canceled invoices still count as used. In the first case 12 is used
  // and the setting is 9, so the number is 2026-0013 and the counter becomes 14.
  const Case cases[] = {
      {"the largest used number wins over a lower setting",
       {{"invoiceNumberPrefix", "2026-"}, {"nextInvoiceNumber", 9}},
       {storedInvoice("2026-0007", 7), storedInvoice("2026-0012", 12, {{"status", "canceled"}})},
       "2026-0013",
       14},
      {"a new prefix opens its own range",
       {{"invoiceNumberPrefix", "2027-"}, {"nextInvoiceNumber", 1}},
       {storedInvoice("2026-0007", 7)},
       "2027-0001",
       2},
      {"a rest that is not digits only counts 0",
       {{"invoiceNumberPrefix", "2026-"}},
       {storedInvoice("2026-A1", 1)},
       "2026-0001",
       2},
      {"the empty prefix counts numbers of digits only",
       Json::object(),
       {storedInvoice("0041", 41), storedInvoice("2026-0099", 99)},
       "0042",
       43},
      {"numbers longer than four digits stand as they are",
       {{"invoiceNumberPrefix", "2026-"}},
       {storedInvoice("2026-12345", 12345)},
       "2026-12346",
       12347},
      {"a higher setting of the user is kept",
       {{"invoiceNumberPrefix", "2026-"}, {"nextInvoiceNumber", 20}},
       {storedInvoice("2026-0007", 7)},
       "2026-0020",
       21},
  };
  for (const auto& c : cases) {
    auto& billing = use(workspace({entry("a", jan5, hour)}, c.company, c.invoices));
    const auto invoice = billing.createInvoice("web", {});
    ASSERT_TRUE(invoice.has_value()) << c.what;
    EXPECT_EQ((*invoice)["number"], c.number) << c.what;
    EXPECT_EQ(store->state().company.nextInvoiceNumber, c.next) << c.what;
  }
}

TEST_F(InvoiceStoreTest, TheIndexAnswersEveryPrefixAsTheListDoes)
{
  // The list mixes prefixed, bare, non-digit, empty and prefix-only numbers to exercise the
  // index's prefix lookup.
  const char* numbers[] = {"2026-0007", "2026-0012", "2026-A1", "0041", "RE10005",
                           "RE2",       "2026-",     "",        "12",   "2026-12345"};
  Json stored = Json::array();
  for (const char* number : numbers)
    stored.push_back(storedInvoice(number, 1));
  use(workspace(Json::array(), Json::object(), stored));
  // The prefixes include ones that cut into the digits ("2026-0", "RE1"), the empty prefix, and
  // ones that match nothing ("X"). For each, the index and the list scan must give the same next
  // number.
  for (const char* prefix :
       {"2026-", "2026-0", "2026-00", "2026-001", "", "RE", "RE1", "RE10", "1", "X", "2026-A"}) {
    EXPECT_EQ(store->invoiceIndex().nextFreeNumber(prefix),
              nextFreeInvoiceNumber(store->state().invoices, prefix))
        << prefix;
  }
}

TEST_F(InvoiceStoreTest, CancellingReleasesTheEntriesAndKeepsTheNumber)
{
  auto& billing = use(workspace({entry("a", jan5, hour), entry("b", jan5 + day, hour)}));
  const Json invoice = *billing.createInvoice("web", {});
  const std::string id = invoice["id"];
  // The clock is advanced so that canceledAt can be told apart from the creation time.
  clock.advance(hour);
  hooks.clear();
  // deleteInvoice cancels rather than removes. Its result is an outcome that holds an optional
  // record: the outer value means not refused, and the inner value means the invoice was found.
  const auto canceled = billing.deleteInvoice(id);
  ASSERT_TRUE(canceled.has_value());
  ASSERT_TRUE(canceled->has_value());
  EXPECT_EQ((**canceled)["status"], "canceled");
  EXPECT_EQ((**canceled)["canceledAt"], clock.now());
  EXPECT_FALSE(store->findEntry("a")->invoiced);
  EXPECT_EQ(store->findEntry("b")->invoiceId, std::nullopt);
  // The canceled invoice stays in the list, which is why its number stays used.
  EXPECT_EQ(store->state().invoices.size(), 1U);
  ASSERT_EQ(hooks.size(), 1U);
  EXPECT_EQ(hooks[0].first, "invoice:deleted");
  EXPECT_EQ(hooks[0].second, Json({{"invoice", **canceled}, {"invoiceId", id}}));

  EXPECT_EQ(expectRefused([&] { return billing.deleteInvoice(id); }).message,
            "This invoice is already canceled.");
  // An unknown id is not a refusal; it succeeds with an empty optional.
  const auto unknown = billing.deleteInvoice("nope");
  ASSERT_TRUE(unknown.has_value());
  EXPECT_FALSE(unknown->has_value());
  // The canceled number stays used.
  EXPECT_EQ((*billing.createInvoice("web", {}))["number"], "0002");
}

TEST_F(InvoiceStoreTest, OnlyTheLatestUnsentInvoiceCanBeDeleted)
{
  auto& billing = use(
      workspace({entry("a", jan5, hour), entry("b", jan5 + day, hour)}, {{"invoiceNumberPrefix", "2026-"}}));
  // Invoice "a" covers only entry "a". The clock advance below makes "b" strictly later, so "b" is
  // the latest invoice.
  const std::string a = (*billing.createInvoice(
      "web", EntryFilter{.selection = std::set<std::string, std::less<>>{"a"}}))["id"];
  clock.advance(1000);
  const std::string b = (*billing.createInvoice("web", {}))["id"];
  // "a" is blocked only because a later invoice exists; it has not been sent yet.
  EXPECT_EQ(getInvoiceDiscardBlocker(*store, a), DiscardBlocker::notLatest);
  ASSERT_TRUE(billing.markInvoiceSent(a, std::nullopt).has_value());
  // Marking as sent happens once, so a sent invoice cannot be marked again.
  EXPECT_FALSE(canMarkInvoiceSent(*store, a));
  EXPECT_TRUE(canDiscardInvoice(*store, b));
  // Without the user's confirmation nothing is deleted.
  EXPECT_EQ(expectRefused([&] { return billing.discardInvoice(b, false); }).message,
            "Only the most recently created invoice that has not been sent can be deleted. Otherwise, cancel "
            "it instead.");
  hooks.clear();
  // The confirmed discard removes "b", frees its entry, and marks the hook payload as discarded.
  const auto removed = billing.discardInvoice(b, true);
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(hooks.at(0).second["discarded"], true);
  EXPECT_FALSE(store->findEntry("b")->invoiced);
  // The counter moved to 3 when "b" was created; discarding the latest invoice hands its number
  // back.
  EXPECT_EQ(store->state().company.nextInvoiceNumber, 2); // rolled back from 3
  // With "b" gone "a" is the latest, and it is now blocked only because it was sent.
  EXPECT_EQ(getInvoiceDiscardBlocker(*store, a), DiscardBlocker::sent);
  expectRefused([&] { return billing.discardInvoice(a, true); });
}

TEST_F(InvoiceStoreTest, DeletingRollsTheNumberBackOnlyWhenNothingFollowed)
{
  // Round 0 leaves the counter as creation set it. Round 20 has the user raise it after creating,
  // and the discard must then leave the user's value untouched.
  for (const std::int64_t userSet : {std::int64_t{0}, std::int64_t{20}}) {
    auto& billing =
        use(workspace({entry("a", jan5, hour)}, {{"invoiceNumberPrefix", "2026-"}, {"nextInvoiceNumber", 13}},
                      {storedInvoice("2026-0012", 12)}));
    const Json created = *billing.createInvoice("web", {});
    EXPECT_EQ(created["number"], "2026-0013");
    if (userSet != 0) {
      ASSERT_TRUE(store->saveCompany({{"nextInvoiceNumber", userSet}}).has_value());
    }
    ASSERT_TRUE(billing.discardInvoice(created["id"].get<std::string>(), true).has_value());
    // Without a later change the counter returns from 14 to 13; after the user's change it stays
    // at 20.
    EXPECT_EQ(store->state().company.nextInvoiceNumber, userSet != 0 ? userSet : 13);
  }
}

TEST_F(InvoiceStoreTest, TheDunningRecordBlocksDeletion)
{
  struct Case {
    Json record;
    std::optional<DiscardBlocker> blocker;
    bool paid;
  };
  // Records are keyed by invoice id under the dunning plugin's settings. A numeric paidDate means
  // paid, while a non-numeric one still blocks discarding without counting as paid. A reminder
  // level or history entry blocks as a reminder, and a zero level, empty history and null paidDate
  // block nothing.
  const Case cases[] = {
      {{{"paidDate", 1'769'904'000'000}}, DiscardBlocker::paid, true},
      // Not a date as the dunning plugin reads it, so not paid; still nothing to delete lightly.
      {{{"paidDate", "2026-02-01"}}, DiscardBlocker::paid, false},
      {{{"level", 1}}, DiscardBlocker::reminder, false},
      {{{"history", {{{"level", 1}}}}}, DiscardBlocker::reminder, false},
      {{{"level", 0}, {"history", Json::array()}, {"paidDate", nullptr}}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    Json state = workspace({}, Json::object(), {storedInvoice("2026-0001", 1)});
    state["plugins"] = {
        {"settings", {{"tallyhour.dunning", {{"records", {{"stored-2026-0001", c.record}}}}}}}};
    use(state);
    EXPECT_EQ(getInvoiceDiscardBlocker(*store, "stored-2026-0001"), c.blocker) << c.record;
    EXPECT_EQ(isInvoicePaid(*store, "stored-2026-0001"), c.paid) << c.record;
  }
}

TEST_F(InvoiceStoreTest, MarkingAsSentHappensOnce)
{
  // The only stored invoice is canceled, yet marking it as sent is expected to succeed.
  auto& billing = use(
      workspace({}, Json::object(), Json::array({storedInvoice("2026-0001", 1, {{"status", "canceled"}})})));
  EXPECT_EQ(expectRefused([&] { return billing.markInvoiceSent("nope", std::nullopt); }).message,
            "The invoice was not found.");
  const auto sent = billing.markInvoiceSent("stored-2026-0001", 1234);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ((*sent)["sentAt"], 1234);
  // A second call keeps the first sentAt of 1234 and ignores the new time.
  EXPECT_EQ((*billing.markInvoiceSent("stored-2026-0001", 5678))["sentAt"], 1234);
}

TEST_F(InvoiceStoreTest, ProjectInvoicesAreNewestFirst)
{
  // The third invoice belongs to another project and must be left out. The other two come back
  // ordered by issueDate, newest first.
  use(workspace({}, Json::object(),
                {storedInvoice("2026-0001", 1, {{"issueDate", 5}}),
                 storedInvoice("2026-0002", 2, {{"issueDate", 9}}),
                 storedInvoice("2026-0003", 3, {{"issueDate", 7}, {"projectId", "other"}})}));
  const auto list = getProjectInvoices(*store, "web");
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ((*list[0])["number"], "2026-0002");
  EXPECT_EQ((*list[1])["number"], "2026-0001");
}

// For random entries, activities and rates, the activity groups add up to the invoice exactly.
TEST_F(InvoiceStoreTest, ActivityGroupsAddUpToTheInvoice)
{
  std::mt19937_64 random(42);
  const char* activities[] = {"design", "dev", nullptr};
  for (int round = 0; round < 150; ++round) {
    Json entries = Json::array();
    const int count = 1 + static_cast<int>(random() % 25);
    for (int i = 0; i < count; ++i) {
      Json extra = Json::object();
      if (const char* activity = activities[random() % 3])
        extra["activityId"] = activity;
      entries.push_back(
          entry("e" + std::to_string(i), jan5 + i * hour, static_cast<Time>(random() % (5 * hour)), extra));
    }
    // The rounding mode is chosen at random along with the rate, between 0.01 and 200.00.
    Json state = workspace(entries, {{"roundingMode", random() % 2 ? "up" : "nearest"}});
    state["projects"][0]["hourlyRate"] = static_cast<double>(1 + random() % 20'000) / 100;
    auto& billing = use(state);
    const auto invoice = billing.previewInvoice("web", {});
    ASSERT_TRUE(invoice.has_value());
    Time billable = 0;
    std::int64_t cents = 0;
    // Each group's billable time and its net amount in cents must sum exactly to the invoice's
    // totals, so no cent or millisecond is lost in splitting.
    for (const Json& group : (*invoice)["activityGroups"]) {
      billable += group["billableMs"].get<Time>();
      cents += centsOf(group["netAmount"].get<double>()).value();
    }
    EXPECT_EQ(billable, (*invoice)["billableMs"].get<Time>()) << round;
    EXPECT_EQ(cents, centsOf((*invoice)["netTotal"].get<double>())) << round;
  }
}

// After every operation the store's invoice index equals one built afresh from the list.
TEST_F(InvoiceStoreTest, TheIndexFollowsEveryOperation)
{
  auto& billing =
      use(workspace({entry("a", jan5, hour), entry("b", jan5 + day, hour), entry("c", jan5 + 2 * day, hour)},
                    {{"invoiceNumberPrefix", "2026-"}}, {storedInvoice("2026-0004", 4)}));
  // Equality with an index rebuilt from the list shows the incremental updates made no drift.
  const auto matches = [&] { return store->invoiceIndex() == InvoiceIndex(store->state().invoices); };
  std::vector<std::string> ids;
  // Each invoice covers one entry. With stored 2026-0004 they become 0005, 0006 and 0007, one
  // second apart.
  for (const char* id : {"a", "b", "c"}) {
    clock.advance(1000);
    ids.push_back((*billing.createInvoice(
        "web", EntryFilter{.selection = std::set<std::string, std::less<>>{id}}))["id"]);
    EXPECT_TRUE(matches());
  }
  ASSERT_TRUE(billing.markInvoiceSent(ids[0], std::nullopt).has_value());
  EXPECT_TRUE(matches());
  ASSERT_TRUE(billing.deleteInvoice(ids[1]).has_value());
  EXPECT_TRUE(matches());
  ASSERT_TRUE(billing.discardInvoice(ids[2], true).has_value());
  EXPECT_TRUE(matches());
  // 0005 is sent and 0006 is canceled; both stay used. Discarding the latest, 0007, frees it, so
  // the next free number and the counter are both 7.
  EXPECT_EQ(store->invoiceIndex().nextFreeNumber("2026-"), 7);
  EXPECT_EQ(store->state().company.nextInvoiceNumber, 7);
}

TEST(InvoiceIndexOrder, SameMomentOrdersByNaturalNumber)
{
  InvoiceList list;
  // Two invoices share issueDate 100, so their order must come from the numbers. 2026-9 is issued
  // earlier and ends up last when listed newest first.
  list.push_back(storedInvoice("2026-0009", 9, {{"issueDate", 100}}));
  list.push_back(storedInvoice("2026-0010", 10, {{"issueDate", 100}}));
  list.push_back(storedInvoice("2026-9", 8, {{"issueDate", 50}}));
  const InvoiceIndex index(list);
  std::vector<std::string> newestFirst;
  for (auto it = index.byIssue().rbegin(); it != index.byIssue().rend(); ++it)
    newestFirst.push_back(it->number);
  EXPECT_EQ(newestFirst, (std::vector<std::string>{"2026-0010", "2026-0009", "2026-9"}));
  // Natural comparison reads digit runs as numbers, so 9 sorts before 0010 despite the string
  // order. A string that is a prefix of another sorts first.
  EXPECT_TRUE(naturalLess("2026-9", "2026-0010"));
  EXPECT_FALSE(naturalLess("2026-0010", "2026-9"));
  EXPECT_TRUE(naturalLess("A", "A1"));
}

} // namespace
} // namespace tallyhour
