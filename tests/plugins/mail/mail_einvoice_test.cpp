/*
 * Registers the e-invoice plugin beside the mail plugin over two issued invoices: one complete for
 * an XRechnung, one whose customer address lacks a postal code. The first test switches the plugin
 * per case and checks the panel's XML row and tick, the request's attachments or refusal, and the
 * XML-only and PDF-only draft blockers. The second clears the company e-mail after the panel was
 * filled and expects the ticked XML to stop the request. The third sends to a test SMTP server and
 * compares the attached XML with writtenXml, which runs the e-invoice model and writer on the same
 * state.
 */
#include "billing/einvoice/einvoice_view.hpp"
#include "billing/einvoice/einvoice_writer.hpp"
#include "core/base/base64.hpp"
#include "host_mail_send.hpp"
#include "mail_fixture.hpp"
#include "mime_reader.hpp"
#include "plugins/e-invoice/einvoice_plugin.hpp"

// The invoice mail's XRechnung: offered only while the e-invoice plugin is on, ticked when its
// model is complete, and attached as that plugin's writer writes it.
namespace tallyhour::mail {
namespace {

class MailWithEInvoice : public MailFixture {
protected:
  // Appends the e-invoice manifest after the mail plugin's; each test switches it on or off
  // through api->setPluginEnabled as it needs.
  void addPlugins(std::vector<PluginManifest>& plugins) override
  {
    plugins.push_back(e_invoice::eInvoicePlugin());
  }

  // Invoice 2026-0007 can go out as an e-invoice; 2026-0008's customer has no postal code.
  std::string workspace() const override
  {
    // The invoices' company copies carry no e-mail, so the XRechnung takes it from the company
    // record. The second customer's address has a street and a city but no postal code.
    return R"({
      "company": {"name": "Ada Consulting", "address": "Musterweg 1\nD-12345 Berlin\nDeutschland",
                  "email": "ada@example.org", "phone": "+49 30 1234", "vatId": "DE123456789",
                  "iban": "DE02120300000000202051"},
      "customers": [{"id": "acme", "name": "Acme GmbH", "address": "Hafenstraße 5\n20095 Hamburg",
                     "email": "billing@acme.example"},
                    {"id": "globex", "name": "Globex AG", "address": "Hafenstraße 7\nHamburg",
                     "email": "ap@globex.example"}],
      "invoices": [
        {"id": "invoice-1", "number": "2026-0007", "issueDate": 1774000800000, "status": "issued",
         "hourlyRate": 85, "vatRate": 19, "billableMs": 1800000, "netTotal": 42.5, "vatAmount": 8.08,
         "grossTotal": 50.58, "paymentTermDays": 14, "projectName": "Website",
         "company": {"name": "Ada Consulting", "address": "Musterweg 1\nD-12345 Berlin\nDeutschland",
                     "phone": "+49 30 1234", "vatId": "DE123456789", "iban": "DE02120300000000202051"},
         "customer": {"id": "acme", "name": "Acme GmbH", "address": "Hafenstraße 5\n20095 Hamburg",
                      "email": "billing@acme.example"},
         "activityGroups": [{"activityName": "Development", "billableMs": 1800000, "hourlyRate": 85,
                             "netAmount": 42.5}]},
        {"id": "invoice-2", "number": "2026-0008", "issueDate": 1774000700000, "status": "issued",
         "hourlyRate": 85, "vatRate": 19, "billableMs": 1800000, "netTotal": 42.5, "vatAmount": 8.08,
         "grossTotal": 50.58, "paymentTermDays": 14, "projectName": "Shop",
         "company": {"name": "Ada Consulting", "address": "Musterweg 1\nD-12345 Berlin\nDeutschland",
                     "phone": "+49 30 1234", "vatId": "DE123456789", "iban": "DE02120300000000202051"},
         "customer": {"id": "globex", "name": "Globex AG", "address": "Hafenstraße 7\nHamburg",
                      "email": "ap@globex.example"},
         "activityGroups": [{"activityName": "Development", "billableMs": 1800000, "hourlyRate": 85,
                             "netAmount": 42.5}]}]
    })";
  }

  // Linear search of the store's current invoices by id. An unknown id throws std::logic_error
  // rather than returning an empty entry.
  const Json& invoice(std::string_view id) const
  {
    for (const Json& candidate : store->state().invoices)
      if (candidate["id"] == id)
        return candidate;
    throw std::logic_error("no such invoice");
  }

  // The XML the e-invoice plugin itself would write for the invoice now.
  std::string writtenXml(std::string_view id) const
  {
    // Builds the model with default EInvoiceSettings, the current state and the fixture's
    // translations, then writes it. Called after the send, it sees the same store the request was
    // made from.
    return writeEInvoiceXml(eInvoiceModelOf(invoice(id), EInvoiceSettings{}, store->state(), i18n));
  }

  // Only the two ticks vary. Recipient, subject and text are fixed, so any refusal comes from the
  // attachments or from the XML's state.
  Result<Json> request(const std::string& id, bool pdf, bool xml)
  {
    return run(commands::QueryMailInvoiceRequest{.invoiceId = id,
                                                 .to = "billing@acme.example",
                                                 .subject = "Invoice",
                                                 .text = "Hello",
                                                 .pdf = pdf,
                                                 .xml = xml});
  }
};

TEST_F(MailWithEInvoice, TheXmlRowFollowsTheEInvoicePluginAndItsCheck)
{
  const std::string pdfName = "Invoice-2026-0007.pdf";
  const std::string incomplete =
      "The XRechnung now has open items (see e-invoice). Complete them there or untick the XML.";
  // One row per combination of plugin state and invoice. Both holds either the expected attachment
  // names or, when it is a string, the refusal text.
  struct Case {
    const char* name;
    bool eInvoiceOn;
    std::string invoiceId;
    Json row;
    // Both ticked: the attachments in their order, or the refusal.
    Json both;
    // Only the XML ticked: the draft's blocker.
    std::string xmlOnlyBlocker;
  };
  // While the e-invoice plugin is off, the XML row is neither offered nor valid, whichever invoice
  // is chosen.
  const Json hidden = {{"offered", false}, {"valid", false}, {"remark", ""}};
  // With the plugin off, a ticked XML is dropped and only the PDF goes; an XML-only draft then
  // counts as having no attachment. With the plugin on, an incomplete model refuses a both-ticked
  // request with the same text as the XML-only blocker.
  const Case cases[] = {
      {"off", false, "invoice-1", hidden, Json::array({pdfName}), "Please select at least one attachment."},
      {"offIncomplete", false, "invoice-2", hidden, Json::array({"Invoice-2026-0008.pdf"}),
       "Please select at least one attachment."},
      {"onComplete",
       true,
       "invoice-1",
       {{"offered", true}, {"valid", true}, {"remark", ""}},
       Json::array({pdfName, "XRechnung-2026-0007.xml"}),
       ""},
      {"onIncomplete",
       true,
       "invoice-2",
       {{"offered", true}, {"valid", false}, {"remark", "(required details missing, see e-invoice)"}},
       incomplete,
       incomplete},
  };
  // Configured once. Each case sets the plugin state itself, so the cases do not depend on their
  // order.
  configure();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(api->setPluginEnabled(e_invoice::pluginId, c.eInvoiceOn));
    const Json view = *run(commands::QueryMailPanel{.invoiceId = c.invoiceId});
    EXPECT_EQ(view["prefill"]["xml"], c.row);
    // The XML starts ticked exactly when its model is valid.
    EXPECT_EQ(view["prefill"]["xmlTicked"], c.row["valid"]);
    EXPECT_EQ(view["prefill"]["pdf"], true);

    const auto made = request(c.invoiceId, true, true);
    // A string in both means the request must fail with the mailBlocked code and that text.
    if (c.both.is_string()) {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error().code, "mailBlocked");
      EXPECT_EQ(made.error().message, c.both.get<std::string>());
    } else {
      ASSERT_TRUE(made) << made.error().message;
      EXPECT_EQ((*made)["attachments"], c.both);
    }
    const auto draft = *run(commands::QueryMailDraft{.to = "billing@acme.example",
                                                     .subject = "Invoice",
                                                     .text = "",
                                                     .invoiceId = c.invoiceId,
                                                     .pdf = false,
                                                     .xml = true});
    EXPECT_EQ(draft["blocker"], c.xmlOnlyBlocker);
    // The PDF alone goes out whatever the XML's state.
    EXPECT_EQ((*run(commands::QueryMailDraft{.to = "billing@acme.example",
                                             .subject = "Invoice",
                                             .text = "",
                                             .invoiceId = c.invoiceId,
                                             .pdf = true}))["blocker"],
              "");
  }
}

// The invoice's company copy has no e-mail, so the XML takes the company record's: when that goes
// after the composer was filled, the ticked XML stops the send instead of the mail going without it.
TEST_F(MailWithEInvoice, AnXmlThatTurnedIncompleteStopsTheSend)
{
  configure();
  EXPECT_EQ((*run(commands::QueryMailPanel{.invoiceId = "invoice-1"}))["prefill"]["xmlTicked"], true);
  // Clearing the company record's e-mail leaves the XRechnung without one, since the invoice's own
  // company copy has none.
  ASSERT_TRUE(api->saveCompany({{"email", ""}}));
  // The request checks the model again when it is made, so the tick set while the panel was filled
  // does not carry the XML through.
  const auto made = request("invoice-1", true, true);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message,
            "The XRechnung now has open items (see e-invoice). Complete them there or untick the XML.");
  // Unticking the XML lets the PDF go alone.
  ASSERT_TRUE(request("invoice-1", true, false));
}

TEST_F(MailWithEInvoice, TheXmlArrivesAsTheEInvoiceWriterWroteIt)
{
  const tallyhour::test::SmtpTestServer server({});
  configure();
  // A fixed instant for the sent log. writtenXml runs under the same clock, so anything the writer
  // takes from it matches too.
  clock.set(1774100000000);
  const auto made = request("invoice-1", true, true);
  ASSERT_TRUE(made) << made.error().message;
  const Json outcome = hostMailSend((*made)["request"], server);
  ASSERT_EQ(outcome, Json({{"sent", true}}));
  // Records the outcome so that the sent log checked at the end exists.
  ASSERT_TRUE(run(commands::CoreMailInvoiceOutcome{.invoiceId = "invoice-1",
                                                   .to = "billing@acme.example",
                                                   .subject = "Invoice",
                                                   .text = "Hello",
                                                   .attachments = (*made)["attachments"],
                                                   .outcome = outcome}));

  const auto received = server.message(1);
  ASSERT_TRUE(received.has_value());
  const auto message = tallyhour::test::readMessage(received->message);
  ASSERT_TRUE(message.has_value());
  // The PDF comes first and the XML second.
  ASSERT_EQ(message->attachments.size(), 2U);
  EXPECT_EQ(message->attachments[0].contentType, "application/pdf");
  const auto& xml = message->attachments[1];
  EXPECT_EQ(xml.filename, "XRechnung-2026-0007.xml");
  EXPECT_EQ(xml.contentType, "application/xml");
  // The XML arrives byte for byte as the e-invoice writer produces it for the unchanged store.
  EXPECT_EQ(xml.content, writtenXml("invoice-1"));
  EXPECT_NE(xml.content.find("<cbc:ID>2026-0007</cbc:ID>"), std::string::npos);
  // The sent log keeps the attachment names in the order they were attached.
  EXPECT_EQ(stored()["sentLog"]["invoice-1"]["attachments"],
            Json::array({"Invoice-2026-0007.pdf", "XRechnung-2026-0007.xml"}));
}

} // namespace
} // namespace tallyhour::mail
