/*
 * Tests the dunning plugin against a real store holding three issued invoices for two customers,
 * one of whom has no email address. start registers the plugin, optionally beside a minimal mail
 * plugin, and captures notices, opened panels and saved downloads through the host callbacks.
 * withBook runs one DunningBook operation over a fresh read of the store, and data() reads back
 * what the plugin saved. The tests cover marking invoices paid, recording reminders, settings, how
 * records are written, panel order, commands, and reminders sent by mailto link or through the
 * mail plugin.
 */
#include "plugins/dunning/dunning_plugin.hpp"

#include "plugins/dunning/commands.generated.hpp"

#include "billing/invoices/invoice_queries.hpp"
#include "core/base/base64.hpp"
#include "core/calendar/local_date.hpp"
#include "core/plugins/registry.hpp"
#include "store_fixture.hpp"

namespace tallyhour::dunning {
namespace {

// Used both to register the mail plugin and to look up its API when completing a compose.
constexpr std::string_view mailPlugin = "tallyhour.mail";

class DunningPlugin : public tallyhour::testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    // With 14 payment days, an invoice issued on the 1st falls due on the 15th, while one issued
    // on the 25th falls due only in the next month; the clock set below splits the invoices that
    // way.
    const Time issued = localInstant({2026, 3, 1}, 10, 0);
    const Json state = {
        {"company", {{"name", "Ada Consulting"}, {"iban", "DE02 1203 0000 0000 2020 51"}}},
        {"customers",
         {{{"id", "c1"}, {"name", "Acme"}, {"email", "pay@acme.test"}},
          {{"id", "c2"}, {"name", "Quiet Ltd"}}}},
        {"invoices",
         {invoice("i1", "2026-001", issued, "c1", 1000), invoice("i2", "2026-002", issued, "c2", 200),
          invoice("i3", "2026-003", localInstant({2026, 3, 25}, 10, 0), "c1", 50)}}};
    load(state.dump());
    clock.set(localInstant({2026, 3, 31}, 9, 0)); // i1, i2: 16 days overdue; i3 not due
  }

  // Builds an issued invoice with only the fields these tests touch; gross equals net, and every
  // invoice uses seq 1. The customer copy's name differs from the customer record, and the
  // expected mailto body starts with the record's name.
  static Json invoice(std::string id, std::string number, Time issued, std::string customer, double gross)
  {
    return Json{{"id", std::move(id)},
                {"number", std::move(number)},
                {"seq", 1},
                {"issueDate", issued},
                {"createdAt", issued},
                {"paymentTermDays", 14},
                {"grossTotal", gross},
                {"netTotal", gross},
                {"status", "issued"},
                {"projectName", "Website"},
                {"company", {{"name", "Ada Consulting"}}},
                {"customer", {{"id", std::move(customer)}, {"name", "Customer copy"}}},
                {"lineItems", Json::array()},
                {"entryIds", Json::array()}};
  }

  // Must run before api() or withBook, since both go through registry.
  void start(bool withMail)
  {
    std::vector<PluginManifest> plugins;
    plugins.push_back(dunningPlugin());
    if (withMail) {
      // Declares a mailCompose panel; the tests expect the dunning plugin to open that panel
      // instead of building a mailto link.
      PluginManifest mail{Json{{"id", mailPlugin},
                               {"name", "Mail"},
                               {"version", "1.0.0"},
                               {"mailCompose", {{"panelId", "compose"}}},
                               {"panels", {{{"id", "compose"}, {"title", "Send"}, {"view", "Compose"}}}}},
                          {}};
      // Always reports the composer as ready.
      mail.code.mailComposeReady = [](PluginApi&) -> Result<bool> { return true; };
      plugins.push_back(std::move(mail));
    }
    PluginHost host;
    // The host callbacks only record what they receive, so tests can inspect notices, opened panel
    // parameters and downloads.
    host.showNotice = [this](std::string_view message, std::string_view, const Json&) {
      notices.emplace_back(message);
    };
    host.openPanel = [this](std::string_view, std::string_view, const Json& params) {
      opened.push_back(params);
    };
    host.services.saveDownload = [this](std::string_view name,
                                        std::string_view bytes) -> Result<std::string> {
      downloads.emplace_back(name, bytes);
      return "/downloads/" + std::string(name);
    };
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, std::move(host)},
        std::move(plugins));
  }

  // Unwraps the lookup without a check, so registry must already have been built by start.
  PluginApi& api() { return **registry->getPluginApi(pluginId); }
  DunningData data() const { return readDunningData(store->state()); }
  // Each call reads the store afresh and builds a new book, so an operation sees every earlier
  // write; the dunning data and invoice briefs are locals, so the book is used only within this
  // call.
  template <class Operation> auto withBook(Operation operation)
  {
    const DunningData current = data();
    const InvoiceBriefs invoices(store->state().invoices);
    DunningBook book(api(), {store->state(), store->entryIndex(), invoices, current});
    return operation(book);
  }

  std::unique_ptr<PluginRegistry> registry;
  std::vector<std::string> notices;
  std::vector<Json> opened;
  std::vector<std::pair<std::string, std::string>> downloads;
};

TEST_F(DunningPlugin, MarksPaidAndOpenAndRefusesUnknownInvoices)
{
  start(false);
  EXPECT_EQ(withBook([](DunningBook& book) { return book.setPaid("i1", true); }).value(),
            "Invoice 2026-001 marked as paid.");
  // The paid date is the clock's instant at the moment of marking.
  EXPECT_EQ(data().records.at("i1").paidDate, clock.now());
  EXPECT_TRUE(isInvoicePaid(*store, "i1"));
  EXPECT_EQ(withBook([](DunningBook& book) { return book.setPaid("i1", false); }).value(),
            "Invoice 2026-001 marked as open again.");
  EXPECT_FALSE(data().records.at("i1").paidDate.has_value());

  // An unknown invoice id is refused with an error code instead of creating a record.
  const Error refused =
      expectRefused([&] { return withBook([](DunningBook& book) { return book.setPaid("nope", true); }); });
  EXPECT_EQ(refused.code, "invoiceNotFound");
}

TEST_F(DunningPlugin, RecordsRemindersOnlyForOverdueOpenInvoices)
{
  start(false);
  EXPECT_EQ(withBook([](DunningBook& book) { return book.recordSent("i1", 2); }).value(),
            "Level 2 reminder for invoice 2026-001 recorded.");
  const DunningRecord record = data().records.at("i1");
  ASSERT_EQ(record.history.size(), 1U);
  EXPECT_EQ(record.history[0], (ReminderEntry{.level = 2, .date = clock.now()}));

  // i3 is open but not yet due, so recording a reminder is refused, and the message names its due
  // date.
  EXPECT_EQ(expectRefused([&] {
              return withBook([](DunningBook& book) { return book.recordSent("i3", 1); });
            }).message,
            "Locked: this invoice is not overdue; it falls due on Apr 8, 2026.");
  // Once i2 is marked paid, even downloading a letter is refused, and nothing reaches the download
  // callback.
  ASSERT_TRUE(withBook([](DunningBook& book) { return book.setPaid("i2", true); }));
  EXPECT_EQ(expectRefused([&] {
              return withBook([](DunningBook& book) { return book.downloadLetter("i2", 1); });
            }).message,
            "Locked: this invoice is tracked as paid.");
  EXPECT_TRUE(downloads.empty());
}

TEST_F(DunningPlugin, SavesNormalisedSettingsBesideTheRecords)
{
  start(false);
  ASSERT_TRUE(withBook([](DunningBook& book) { return book.recordSent("i1", 1); }));
  // The rate of -2 is not kept, and 900 hundredths come back instead; the flat fee 12.345 becomes
  // 1235 because 1234.5 hundredths rounds up. The reminder recorded before is still there.
  const auto saved = withBook([](DunningBook& book) {
    return book.saveSettings({{"interestRatePa", -2}, {"flatFee", 12.345}});
  });
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->interestRateHundredths, 900);
  EXPECT_EQ(saved->flatFee, 1235);
  EXPECT_EQ(data().settings, *saved);
  EXPECT_EQ(data().records.at("i1").history.size(), 1U);
}

TEST_F(DunningPlugin, AChangeWritesItsRecordAloneOnlyOverNormalisedRecords)
{
  start(false);
  // Writes malformed records straight into the plugin settings, next to an unrelated key, before
  // any change goes through the book.
  ASSERT_TRUE(api().setPluginSettings(
      {{"records", {{"i2", {{"paidDate", "yesterday"}, {"history", "none"}}}, {"gone", 5}}},
       {"note", "kept"}}));
  // The first change rewrites the whole records object in normalised form, and the gone entry does
  // not survive it.
  ASSERT_TRUE(withBook([](DunningBook& book) { return book.setPaid("i1", true); }));
  const Json normalised = api().peekPluginSettings()->at("records");
  EXPECT_EQ(normalised, toJson(data().records)) << "the stored records were written whole, normalised";
  EXPECT_FALSE(normalised.contains("gone"));

  // Once the records are normalised, a later change replaces only its own invoice's record; other
  // records and the note key stay as they were.
  ASSERT_TRUE(withBook([](DunningBook& book) { return book.recordSent("i2", 1); }));
  Json expected = normalised;
  expected["i2"] = toJson(data().records.at("i2"));
  EXPECT_EQ(api().peekPluginSettings()->at("records"), expected);
  EXPECT_EQ(data().records.at("i2").history.size(), 1U);
  EXPECT_EQ(api().peekPluginSettings()->at("note"), "kept");
}

TEST_F(DunningPlugin, ThePanelListFollowsEachChange)
{
  start(false);
  PluginCache cache;
  std::int64_t revision = 0;
  // Each listing raises the revision, as a store change would, so no two listings share a
  // revision.
  const auto listed = [&] {
    PluginCommandContext context{
        .api = api(), .cache = cache, .store = *store, .i18n = i18n, .clock = clock, .revision = ++revision};
    const Json view = commands::handle(context, commands::QueryDunning{}).value();
    std::vector<std::string> ids;
    for (const Json& row : view.at("rows"))
      ids.push_back(row.at("invoiceId"));
    return ids;
  };
  const auto setPaid = [&](std::string invoiceId, bool paid) {
    PluginCommandContext context{
        .api = api(), .cache = cache, .store = *store, .i18n = i18n, .clock = clock, .revision = revision};
    ASSERT_TRUE(
        commands::handle(context, commands::CoreDunningSetPaid{.invoiceId = invoiceId, .paid = paid}));
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(listed(), (Ids{"i1", "i2", "i3"})); // equally overdue ones in invoice order, then the not due
  setPaid("i1", true);
  // Paid invoices move to the end of the list.
  EXPECT_EQ(listed(), (Ids{"i2", "i3", "i1"}));
  setPaid("i1", false);
  EXPECT_EQ(listed(), (Ids{"i1", "i2", "i3"})) << "back in invoice order among equals";
  setPaid("i2", true);
  EXPECT_EQ(listed(), (Ids{"i1", "i3", "i2"}));
  setPaid("i1", true);
  EXPECT_EQ(listed(), (Ids{"i3", "i1", "i2"})) << "paid ones in invoice order";
}

TEST_F(DunningPlugin, CommandsAnswerAndDownloadTheNextLevel)
{
  start(false);
  // The open total is 1000 + 200 + 50 = 1250; only i1 and i2 are past due, giving 1000 + 200 =
  // 1200.
  EXPECT_EQ(*registry->executeCommand("overdue", Json::array(), ""),
            "3 open (€1,250.00), of which 2 overdue (€1,200.00).");
  ASSERT_TRUE(withBook([](DunningBook& book) { return book.recordSent("i1", 1); }));
  // The spaces around the number are ignored, and with level 1 already recorded the letter is for
  // level 2.
  EXPECT_EQ(*registry->executeCommand("mahnung", Json::array({" 2026-001 "}), ""),
            "Level 2 reminder for invoice 2026-001 generated.");
  ASSERT_EQ(downloads.size(), 1U);
  EXPECT_EQ(downloads[0].first, "Reminder-Level2-2026-001.pdf");
  // Only the PDF header is checked, not the content.
  EXPECT_TRUE(downloads[0].second.starts_with("%PDF-"));
  // An unknown number is answered with a message rather than an error.
  EXPECT_EQ(*registry->executeCommand("dunning-letter", Json::array({"2026-999"}), ""),
            "No open invoice found with number 2026-999.");
  EXPECT_EQ(data().records.at("i1").history.size(), 1U); // a download records nothing
}

TEST_F(DunningPlugin, WithoutMailTheLinkCarriesTheWholeLetter)
{
  start(false);
  // With no mail plugin registered, the result is a mailto link rather than a composed mail.
  const auto email = withBook([](DunningBook& book) { return book.email("i1", 1); });
  ASSERT_TRUE(email);
  EXPECT_FALSE(email->composed);
  ASSERT_TRUE(email->href);
  // Address, subject and body are percent-encoded: @ as %40, spaces as %20 and a line break as
  // %0A.
  EXPECT_TRUE(email->href->starts_with(
      "mailto:pay%40acme.test?subject=Payment%20reminder%20for%20invoice%202026-001&body=Acme%0A"));
  EXPECT_EQ(
      expectRefused([&] { return withBook([](DunningBook& book) { return book.email("i2", 1); }); }).code,
      "customerEmailMissing");
}

TEST_F(DunningPlugin, AMailedReminderIsRecordedWhenTheMailPluginReportsIt)
{
  start(true);
  // With the mail plugin ready, email opens its compose panel with the letter and both PDFs as
  // base64 attachments instead of building a link.
  const auto email = withBook([](DunningBook& book) { return book.email("i1", 2); });
  ASSERT_TRUE(email) << email.error().message;
  EXPECT_TRUE(email->composed);
  ASSERT_EQ(opened.size(), 1U);
  const Json compose = opened[0]["compose"];
  EXPECT_EQ(compose["to"], Json::array({"pay@acme.test"}));
  EXPECT_EQ(compose["subject"], "Dunning notice for invoice 2026-001");
  EXPECT_TRUE(compose["text"].get<std::string>().starts_with("Dear Sir or Madam,"));
  ASSERT_EQ(compose["attachments"].size(), 2U);
  EXPECT_EQ(compose["attachments"][0]["filename"], "Reminder-Level2-2026-001.pdf");
  EXPECT_EQ(compose["attachments"][1]["filename"], "Invoice-2026-001.pdf");
  EXPECT_TRUE(
      decodeBase64(compose["attachments"][0]["contentBase64"].get<std::string>())->starts_with("%PDF-"));
  EXPECT_TRUE(data().records.empty()); // nothing until the mail is sent

  // The mail plugin's app API reports the result of a compose by its id.
  auto provider = (*registry->getPluginApi(mailPlugin))->app();
  const std::string id = compose["id"].get<std::string>();
  ASSERT_TRUE(provider.completeCompose(
      id, {{"sent", true}, {"to", {"pay@acme.test", "boss@acme.test"}}, {"cc", {"me@ada.test"}}}));
  const DunningRecord record = data().records.at("i1");
  ASSERT_EQ(record.history.size(), 1U);
  // The recorded recipients are the to list followed by cc, as reported on completion, not the
  // single address that was composed.
  EXPECT_EQ(record.history[0], (ReminderEntry{.level = 2,
                                              .date = clock.now(),
                                              .channel = Channel::mail,
                                              .to = {"pay@acme.test", "boss@acme.test", "me@ada.test"}}));
  EXPECT_EQ(notices.back(), "Level 2 reminder for invoice 2026-001 sent by email and recorded.");

  // A mock send and a failed one leave the record as it is.
  for (const Json& result : {Json{{"sent", true}, {"mock", true}}, Json{{"sent", false}}}) {
    // Each pass composes a level 3 reminder, which is not recorded because the result is a mock
    // send or not sent at all.
    ASSERT_TRUE(withBook([](DunningBook& book) { return book.email("i1", 3); }));
    ASSERT_TRUE(provider.completeCompose(opened.back()["compose"]["id"].get<std::string>(), result));
  }
  EXPECT_EQ(data().records.at("i1"), record);
}

} // namespace
} // namespace tallyhour::dunning
