/*
 * Drives the invoice mail from start to finish against a loopback SMTP test server. The fixture's
 * sendInvoice reads the panel's prefilled subject and text and asks for a send request with the
 * PDF. It hands that request to hostMailSend and passes the resulting outcome to the command that
 * records it. The success test checks the SMTP envelope, the parsed MIME message and a freshly
 * rendered invoice PDF against the attachment, and then the stored sent log. The failure test
 * checks that each broken server or credential leaves the stored state, the invoice's sentAt and
 * the notices unchanged.
 */
#include "billing/invoice_document/invoice_pdf.hpp"
#include "core/base/base64.hpp"
#include "host_mail_send.hpp"
#include "mail_fixture.hpp"
#include "mime_reader.hpp"

// The invoice mail end to end over a real SMTP server on the loopback: the request the panel gets,
// the host's sending, and what the plugin records of the outcome.
namespace tallyhour::mail {
namespace {

using tallyhour::test::SmtpServerSettings;

// The PDF with its creation time left out: the writer stamps the second it was made.
std::string undated(std::string pdf)
{
  // Every occurrence of each key is found, and the text between its opening parenthesis and the
  // next closing one is erased, so "/CreationDate (D:1)" becomes "/CreationDate ()". Two renders
  // of the same invoice then compare equal.
  for (const std::string_view key : {"/CreationDate (", "/ModDate ("})
    for (auto at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1))
      pdf.erase(at + key.size(), pdf.find(')', at) - at - key.size());
  return pdf;
}
using tallyhour::test::SmtpTestServer;

// subject and text are kept as members after each send, so a test can compare them with the
// received message and the stored log entry.
class MailSending : public MailFixture {
protected:
  // What the panel does with its fields: asks for the request, has the host send it, reports back.
  Result<Json> sendInvoice(const SmtpTestServer& server, const std::string& invoiceId, const std::string& to)
  {
    // The prefilled subject and text are sent unchanged, so the request and the recorded outcome
    // carry the same strings.
    const auto view = *run(commands::QueryMailPanel{.invoiceId = invoiceId});
    subject = view["prefill"]["subject"].get<std::string>();
    text = view["prefill"]["text"].get<std::string>();
    // TRY returns the error at once if the request cannot be built, in which case the host never
    // connects to the server.
    const auto made = TRY(run(commands::QueryMailInvoiceRequest{
        .invoiceId = invoiceId, .to = to, .subject = subject, .text = text, .pdf = true}));
    // hostMailSend yields Json rather than a Result. An SMTP failure travels inside it, and
    // CoreMailInvoiceOutcome turns it into the error the failure cases compare.
    const Json outcome = hostMailSend(made["request"], server);
    return run(commands::CoreMailInvoiceOutcome{.invoiceId = invoiceId,
                                                .to = to,
                                                .subject = subject,
                                                .text = text,
                                                .attachments = made["attachments"],
                                                .outcome = outcome});
  }

  std::string subject;
  std::string text;
};

TEST_F(MailSending, AnInvoiceArrivesWithItsPdfAndIsRecorded)
{
  const SmtpTestServer server({});
  configure();
  // The clock is fixed before sending, so the log entry's "at" and the invoice's sentAt must both
  // equal this value.
  clock.set(1770000000000);
  const auto sent = sendInvoice(server, "i1", "billing@acme.example");
  ASSERT_TRUE(sent) << sent.error().message;
  EXPECT_EQ(*sent, "Invoice RE-2026-001 sent to billing@acme.example.");

  const auto received = server.message(1);
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->envelope["mailFrom"], "max@example.org");
  // The sender's own address follows the recipient in the envelope but appears in no header, which
  // is how the blind copy is told apart.
  EXPECT_EQ(received->envelope["rcptTo"], nlohmann::json::array({"billing@acme.example", "max@example.org"}));
  const auto message = tallyhour::test::readMessage(received->message);
  ASSERT_TRUE(message.has_value());
  // The blind copy is in the envelope only.
  EXPECT_EQ(message->bcc, "");
  EXPECT_NE(message->to.find("billing@acme.example"), std::string::npos);
  EXPECT_EQ(message->subject, "Invoice RE-2026-001 from Studio Nord");
  EXPECT_EQ(subject, message->subject);
  EXPECT_NE(
      message->text.find("please find attached invoice RE-2026-001 dated Jan 1, 2026 for €1,190.50 for the "
                         "project “Website”."),
      std::string::npos)
      << message->text;
  ASSERT_EQ(message->attachments.size(), 1U);
  // The expected attachment is rendered again from the stored invoice and company. Each render
  // stamps its own creation time, so only the undated forms can be equal.
  const auto expected = *invoiceMailAttachment(api->getInvoices()[0], store->state().company, i18n);
  EXPECT_EQ(message->attachments[0].filename, expected["filename"].get<std::string>());
  EXPECT_EQ(message->attachments[0].contentType, "application/pdf");
  // This confirms the stamp is really there, so undated has something to strip and the comparison
  // below is not trivially true.
  EXPECT_NE(message->attachments[0].content.find("/CreationDate ("), std::string::npos);
  EXPECT_EQ(undated(message->attachments[0].content),
            undated(*decodeBase64(expected["contentBase64"].get<std::string>())));

  const Json entry = stored()["sentLog"]["i1"];
  EXPECT_EQ(entry["at"], 1770000000000);
  EXPECT_EQ(entry["to"], "billing@acme.example");
  EXPECT_EQ(entry["subject"], subject);
  EXPECT_EQ(entry["text"], text);
  // The log records attachments by filename only, not by content.
  EXPECT_EQ(entry["attachments"], Json::array({expected["filename"]}));
  EXPECT_EQ(api->getInvoices()[0]["sentAt"], 1770000000000);
}

// A send that fails on the way records nothing and leaves the invoice as it was.
TEST_F(MailSending, FailuresMidWayRecordNothing)
{
  // One row per failure: the test server's behaviour, the password saved before sending, and the
  // exact error message expected.
  struct Case {
    const char* name;
    SmtpServerSettings server;
    std::string password;
    std::string message;
  };
  const Case cases[] = {
      {"secondRecipientRefused",
       {.rejectRecipients = {"b@y.de"}},
       "s3cret pass",
       "The server rejects the recipient b@y.de."},
      {"hangUpAfterData",
       {.dropAfterData = true},
       "s3cret pass",
       "The connection to the SMTP server was lost."},
      {"wrongPassword",
       {},
       "wrong",
       "Sign-in rejected. Please check username and password. An app password is often required."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SmtpTestServer server(c.server);
    configure();
    ASSERT_TRUE(run(commands::CoreSaveMailSettings{
        .form = stored(), .password = c.password, .persistent = false, .notice = false}));
    // The snapshot is taken after the password save, so the comparison sees only what the failed
    // send changed.
    const Json before = stored();
    notices.clear();
    // Two recipients let the first be accepted before the second is refused, so the failure
    // happens partway through the SMTP dialogue.
    const auto sent = sendInvoice(server, "i1", "a@x.de, b@y.de");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message, c.message);
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(stored()["sentLog"].contains("i1"));
    EXPECT_TRUE(api->getInvoices()[0]["sentAt"].is_null());
    EXPECT_TRUE(notices.empty());
  }
}

} // namespace
} // namespace tallyhour::mail
