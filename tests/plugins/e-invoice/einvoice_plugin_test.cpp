/*
 * Tests the e-invoice plugin through a plugin registry over a store that holds one issued invoice
 * whose customer address has no postal code. The fixture registers only this plugin and sends the
 * host's notices and saved downloads into in-memory containers, so each test can check what the
 * user would see and which files were written. Tests drive the plugin through registry calls
 * (panels, commands, hooks) and through the free view functions. Address overrides are written to
 * plugin settings with storeAddress, and the export view is built again afterwards; completing the
 * buyer address is what makes the invoice exportable.
 */
#include "plugins/e-invoice/einvoice_plugin.hpp"

#include "billing/einvoice/einvoice_reader.hpp"
#include "billing/einvoice/einvoice_view.hpp"
#include "core/plugins/registry.hpp"
#include "store_fixture.hpp"

#include <gmock/gmock.h>

#include <map>

namespace tallyhour::e_invoice {
namespace {

// 2026-03-20 10:00 in Berlin: an invoice of 42.50 net at 19 % for a customer without postal code.
constexpr const char* workspaceText = R"({
  "company": {"name": "Ada Consulting", "address": "Musterweg 1\nD-12345 Berlin\nDeutschland", "email": "ada@example.org",
              "phone": "+49 30 1234", "vatId": "DE123456789", "iban": "DE02120300000000202051"},
  "customers": [{"id": "acme", "name": "Acme GmbH", "address": "Hafenstraße 5\nHamburg", "email": "billing@acme.example"}],
  "invoices": [{"id": "invoice-1", "number": "2026-0007", "issueDate": 1774000800000, "status": "issued", "hourlyRate": 85,
                "vatRate": 19, "billableMs": 1800000, "netTotal": 42.5, "vatAmount": 8.08, "grossTotal": 50.58,
                "paymentTermDays": 14,
                "company": {"name": "Ada Consulting", "address": "Musterweg 1\nD-12345 Berlin\nDeutschland",
                            "phone": "+49 30 1234", "vatId": "DE123456789", "iban": "DE02120300000000202051"},
                "customer": {"id": "acme", "name": "Acme GmbH", "address": "Hafenstraße 5\nHamburg", "email": "billing@acme.example"},
                "activityGroups": [{"activityName": "Development", "billableMs": 1800000, "hourlyRate": 85, "netAmount": 42.5}]}]
})";

class EInvoicePlugin : public tallyhour::testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    // The workspace is loaded before the registry is built, so the plugin starts out seeing the
    // invoice.
    load(workspaceText);
    std::vector<PluginManifest> plugins;
    plugins.push_back(eInvoicePlugin());
    // Each notice is flattened to "kind: message" so tests can compare a single string; the
    // options argument is dropped.
    PluginHost host{[this](std::string_view message, std::string_view kind, const Json&) {
      notices.push_back(std::string(kind) + ": " + std::string(message));
    }};
    // The download keeps its bytes under the file name and answers a made-up path; a second export
    // with the same name replaces the entry.
    host.services.saveDownload = [this](std::string_view fileName,
                                        std::string_view bytes) -> Result<std::string> {
      downloads[std::string(fileName)] = std::string(bytes);
      return "/downloads/" + std::string(fileName);
    };
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, std::move(host)},
        std::move(plugins));
    // The result is dereferenced without a check, so this needs the plugin to be registered under
    // pluginId; the pointer belongs to the registry.
    api = *registry->getPluginApi(pluginId);
  }

  // The view is built from the current state and the stored plugin settings each time, so it
  // reflects any override stored since; an empty id leaves the choice of invoice to the view.
  Json exportView(std::string_view invoiceId = {})
  {
    return eInvoiceExportView(store->state(), storedSettings(store->state()), invoiceId, i18n);
  }

  std::unique_ptr<PluginRegistry> registry;
  PluginApi* api = nullptr;
  std::vector<std::string> notices;
  std::map<std::string, std::string> downloads;
};

TEST_F(EInvoicePlugin, RegistersItsActionPanelAndCommands)
{
  EXPECT_TRUE(registry->getDiagnostics().empty());
  EXPECT_TRUE(registry->isEnabled(pluginId));
  const auto panels = registry->getPanels();
  ASSERT_EQ(panels.size(), 1U);
  EXPECT_EQ(panels[0]["view"], "EInvoicePanel");
  const auto commands = registry->getCommands();
  ASSERT_EQ(commands.size(), 2U);
  EXPECT_THAT(
      (std::vector<Json>{commands[0]["usage"], commands[1]["usage"]}),
      ::testing::UnorderedElementsAre("einvoice-check <invoiceNumber>", "einvoice-export <invoiceNumber>"));
}

TEST_F(EInvoicePlugin, CompletingTheRecipientAddressMakesTheInvoiceReady)
{
  // The seller's email and currency come from the company record; the buyer's postal code is missing.
  Json view = exportView();
  // With no id given, the only invoice is the one selected.
  EXPECT_EQ(view["selectedId"], "invoice-1");
  // The two open items are the buyer's city and postal code, as the issues below show.
  EXPECT_EQ(view["rows"][0]["xrechnung"], "2 open");
  EXPECT_EQ(view["headerStatus"], "2 item(s) open");
  const Json& detail = view["detail"];
  // A line without postal code gives no city either.
  EXPECT_EQ(detail["check"]["issues"][0]["message"], "Buyer city missing.");
  EXPECT_EQ(detail["check"]["issues"][1]["message"], "Buyer postal code missing.");
  // The snapshot's company has no email, and no currency is stored anywhere in the invoice, so
  // both are filled in from current master data and named here.
  EXPECT_EQ(detail["completed"],
            "Completed from current master data (empty in the invoice snapshot): Sender: Email, Currency. "
            "Everything else comes from the issued invoice.");
  // Since no line yields a postal code, both address lines are joined with ", " into the street.
  EXPECT_EQ(detail["recipient"]["address"]["street"], "Hafenstraße 5, Hamburg");
  // The seller's postal code is taken from the address line that carries it, without the country
  // prefix.
  EXPECT_EQ(detail["sender"]["address"]["postalCode"], "12345");

  // Refused while open: no file, no notice.
  const auto refused = registry->executeCommand("einvoice-export", Json::array({"2026-0007"}), "");
  ASSERT_TRUE(refused.has_value());
  // A refusal while items are open comes back as a value holding the message, not as an error
  // result.
  EXPECT_EQ(*refused, "Invoice 2026-0007: 2 item(s) open.");
  EXPECT_TRUE(downloads.empty());

  const std::string customer = "acme";
  // A non-null customer id stores a buyer override under that id; the check below shows that
  // values are trimmed and the country code is upper-cased.
  ASSERT_TRUE(storeAddress(
      *api, store->state(), &customer,
      {{"street", " Hafenstraße 5 "}, {"postalCode", "20095"}, {"city", "Hamburg"}, {"countryCode", "de"}}));
  EXPECT_EQ(api->getPluginSettings()->at("buyerAddresses")["acme"], Json({{"street", "Hafenstraße 5"},
                                                                          {"postalCode", "20095"},
                                                                          {"city", "Hamburg"},
                                                                          {"countryCode", "DE"}}));
  // The view is built again so that it picks up the stored override.
  view = exportView("invoice-1");
  EXPECT_EQ(view["headerStatus"], "Ready to export");
  EXPECT_EQ(view["detail"]["check"]["summary"], "All mandatory fields present, totals consistent.");

  // The invoice number argument is trimmed before the lookup.
  EXPECT_EQ(*registry->executeCommand("einvoice-check", Json::array({" 2026-0007 "}), ""),
            "Invoice 2026-0007: e-invoice complete and consistent.");
  EXPECT_EQ(*registry->executeCommand("einvoice-export", Json::array({"2026-0007"}), ""),
            "E-invoice 2026-0007 generated and downloaded.");
  // The file name is derived from the invoice number.
  ASSERT_EQ(downloads.count("XRechnung-2026-0007.xml"), 1U);
  // Parsing the generated file back confirms that the override and the master-data email reached
  // the document.
  const auto read = readEInvoice(downloads["XRechnung-2026-0007.xml"]);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->buyer.address.postalCode, "20095");
  EXPECT_EQ(read->seller.email, "ada@example.org");
  // Only the export posts a notice; the check command answers with text alone.
  EXPECT_THAT(notices, ::testing::ElementsAre("success: E-invoice 2026-0007 downloaded."));
}

TEST_F(EInvoicePlugin, SellerAddressOverridesKeepOtherSettings)
{
  // The settings are seeded with an unrelated key and another buyer's override, which the seller
  // write must keep.
  ASSERT_TRUE(api->setPluginSettings({{"kept", 1}, {"buyerAddresses", {{"x", {{"city", "Ulm"}}}}}}));
  // A null customer selects the seller address; the non-string street becomes empty, and fields
  // that are not given are stored as empty strings.
  ASSERT_TRUE(storeAddress(*api, store->state(), nullptr, {{"countryCode", "at"}, {"street", 7}}));
  const Json settings = *api->getPluginSettings();
  EXPECT_EQ(settings["kept"], 1);
  EXPECT_EQ(settings["buyerAddresses"]["x"]["city"], "Ulm");
  EXPECT_EQ(settings["sellerAddress"],
            Json({{"street", ""}, {"postalCode", ""}, {"city", ""}, {"countryCode", "AT"}}));
  // The seller override reaches the sender section of the export view.
  EXPECT_EQ(exportView()["detail"]["sender"]["address"]["countryCode"], "AT");
}

TEST_F(EInvoicePlugin, HookAndCommandsAnswerForTheNamedInvoice)
{
  // The hook is given the invoice object itself and reports how many items are still open.
  registry->emitHook("invoice:created", {{"invoice", store->state().invoices[0]}});
  EXPECT_THAT(notices,
              ::testing::ElementsAre("info: Invoice 2026-0007: e-invoice still incomplete (2 item(s))."));
  notices.clear();
  // A payload that is not an invoice object is ignored without any notice.
  registry->emitHook("invoice:created", {{"invoice", "not an invoice"}});
  EXPECT_TRUE(notices.empty());
  // An unknown number is an error result, unlike the value returned when an invoice is refused for
  // being open.
  const auto missing = registry->executeCommand("einvoice-check", Json::array({"2026-9999"}), "");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "No invoice found with number 2026-9999.");
}

TEST_F(EInvoicePlugin, ReadViewShowsDocumentsAndRefusals)
{
  // An unrecognised root element is refused and reported with the format "unknown".
  const Json refused = eInvoiceReadView("<Order/>", i18n);
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["format"], "unknown");
  EXPECT_EQ(refused["errorMessage"],
            "Unrecognized e-invoice format (expected: UBL Invoice or CII/CrossIndustryInvoice).");
  // Input made only of whitespace counts as empty.
  EXPECT_EQ(eInvoiceReadView(" ", i18n)["errorMessage"], "The file is empty.");
  // A minimal CII document with only a number and a date is read successfully but fails the
  // plausibility check.
  const Json read = eInvoiceReadView("<rsm:CrossIndustryInvoice xmlns:rsm='urn:r' xmlns:ram='urn:a' "
                                     "xmlns:udt='urn:u'><rsm:ExchangedDocument><ram:ID>F-1</ram:ID>"
                                     "<ram:IssueDateTime><udt:DateTimeString>20260131</udt:DateTimeString></"
                                     "ram:IssueDateTime></rsm:ExchangedDocument>"
                                     "</rsm:CrossIndustryInvoice>",
                                     i18n);
  EXPECT_EQ(read["ok"], true);
  EXPECT_EQ(read["formatLabel"], "ZUGFeRD / CII");
  // The compact date string is shown in the display format.
  EXPECT_EQ(read["document"]["issueDate"], "Jan 31, 2026");
  EXPECT_EQ(read["check"]["valid"], false);
  EXPECT_EQ(read["check"]["disclaimer"],
            "Local plausibility check. Does not replace the official KoSIT validator.");
}

} // namespace
} // namespace tallyhour::e_invoice
