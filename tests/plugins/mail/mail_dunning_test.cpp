/*
 * Runs the dunning plugin beside the mail plugin. The fixture registers it through addPlugins, and
 * the workspace seeds one overdue invoice. The dunning command for a level-2 reminder opens the
 * mail compose panel, which the fixture's openPanel hook captures into opened. sendComposed then
 * plays the panel's part: it turns the captured compose parameters into a send request and
 * delivers it to a test SMTP server through hostMailSend. CoreMailComposeDone, run after the
 * successful send, is what the dunning plugin records, so records() is read before it, after it,
 * and after a second completion of the same compose.
 */
#include "core/base/base64.hpp"
#include "core/calendar/local_date.hpp"
#include "host_mail_send.hpp"
#include "mail_fixture.hpp"
#include "mime_reader.hpp"
#include "plugins/dunning/commands.generated.hpp"
#include "plugins/dunning/dunning_plugin.hpp"

// A reminder from the dunning plugin handed to the mail plugin's compose panel and sent over a real
// SMTP server: what arrives, and what the dunning plugin records of it.
namespace tallyhour::mail {
namespace {

using tallyhour::test::SmtpTestServer;

// Supplies the mail fixture with the dunning plugin and an overdue invoice, and keeps the compose
// panel's send step as a helper.
class MailForDunning : public MailFixture {
protected:
  // Appends the dunning manifest after the mail plugin's. The fixture's SetUp builds the registry
  // from this list, so the dunning plugin is registered but stays off until the test enables it.
  void addPlugins(std::vector<PluginManifest>& plugins) override
  {
    plugins.push_back(dunning::dunningPlugin());
  }

  // Invoice 2026-001, issued on 1 March with 14 days to pay, is overdue by the end of the month.
  std::string workspace() const override
  {
    // One instant serves as both issue and creation time, so the invoice's age depends only on the
    // clock the test sets.
    const Time issued = localInstant({2026, 3, 1}, 10, 0);
    return Json{{"company", {{"name", "Ada Consulting"}, {"iban", "DE02 1203 0000 0000 2020 51"}}},
                {"customers", Json::array({{{"id", "c1"}, {"name", "Acme"}, {"email", "pay@acme.test"}}})},
                {"invoices", Json::array({{{"id", "i1"},
                                           {"number", "2026-001"},
                                           {"seq", 1},
                                           {"issueDate", issued},
                                           {"createdAt", issued},
                                           {"paymentTermDays", 14},
                                           {"grossTotal", 1000},
                                           {"netTotal", 1000},
                                           {"status", "issued"},
                                           {"projectName", "Website"},
                                           {"company", {{"name", "Ada Consulting"}}},
                                           {"customer", {{"id", "c1"}, {"name", "Acme"}}},
                                           {"lineItems", Json::array()},
                                           {"entryIds", Json::array()}}})}}
        .dump();
  }

  // Reads the dunning data afresh from the store's state on each call, so every check sees the
  // records as they stand after the preceding command.
  dunning::DunningRecords records() const { return dunning::readDunningData(store->state()).records; }

  // What the compose panel does on "Send": asks for the request, adds the ticked attachments and has
  // the host send it; the outcome as the host reports it.
  Json sendComposed(const SmtpTestServer& server, const Json& compose, const std::string& to,
                    const std::string& cc)
  {
    auto made = run(commands::QueryMailComposeRequest{.to = to,
                                                      .cc = cc,
                                                      .subject = compose["subject"].get<std::string>(),
                                                      .text = compose["text"].get<std::string>()});
    // ADD_FAILURE keeps the test running, and the empty object returned makes the caller's outcome
    // assertions fail instead of reading a missing request.
    if (!made) {
      ADD_FAILURE() << made.error().message;
      return Json::object();
    }
    Json request = (*made)["request"];
    // Any attachments the request came with are replaced by every attachment in the compose
    // parameters. Each is treated as ticked and reduced to name, content type and base64 content.
    request["attachments"] = Json::array();
    for (const Json& attachment : compose["attachments"])
      request["attachments"].push_back({{"filename", attachment["filename"]},
                                        {"contentType", attachment["contentType"]},
                                        {"contentBase64", attachment["contentBase64"]}});
    // Kept so the completion below can report the exact to and cc lists that were sent.
    lastRequest = request;
    return hostMailSend(request, server);
  }

  Json lastRequest;
};

TEST_F(MailForDunning, AReminderGoesToEveryRecipientWithBothPdfsAndIsRecordedOnceSent)
{
  configure();
  ASSERT_TRUE(api->setPluginEnabled(dunning::pluginId, true));
  // Set past the invoice's payment term so a reminder can be made for it.
  clock.set(localInstant({2026, 3, 31}, 9, 0));
  auto dunningContext = context(dunning::pluginId);
  const auto handed = dunning::commands::handle(
      dunningContext, dunning::commands::CoreDunningEmail{.invoiceId = "i1", .level = 2});
  ASSERT_TRUE(handed) << handed.error().message;
  EXPECT_EQ((*handed)["composed"], true);
  // The reminder is handed over as one opened compose panel rather than sent directly.
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_EQ(opened[0]["panel"], "compose");
  const Json compose = opened[0]["params"]["compose"];
  ASSERT_EQ(compose["attachments"].size(), 2U);

  // A refused recipient: the compose stays open and nothing is recorded.
  {
    const SmtpTestServer refusing({.rejectRecipients = {"boss@acme.test"}});
    const Json outcome = sendComposed(refusing, compose, "pay@acme.test, boss@acme.test", "me@ada.test");
    ASSERT_TRUE(outcome.contains("failure")) << outcome.dump();
    // The failure object the host returned is turned into its English text by the mail plugin's
    // own query.
    EXPECT_EQ(*run(commands::QueryMailFailure{.failure = outcome["failure"]}),
              "The server rejects the recipient boss@acme.test.");
    // Nothing is recorded because CoreMailComposeDone is not run after a failed send.
    EXPECT_TRUE(records().empty());
  }

  const SmtpTestServer server({});
  // Moved on five minutes, so the entry's date, compared with clock.now() below, is the time of
  // the successful send and not of the refused one.
  clock.set(localInstant({2026, 3, 31}, 9, 5));
  const Json outcome = sendComposed(server, compose, "pay@acme.test, boss@acme.test", "me@ada.test");
  ASSERT_EQ(outcome, Json({{"sent", true}}));
  const auto received = server.message(1);
  ASSERT_TRUE(received.has_value());
  // The envelope lists to, then cc, then the blind copy to the configured sender address, which
  // appears in neither header.
  EXPECT_EQ(received->envelope["rcptTo"],
            Json::array({"pay@acme.test", "boss@acme.test", "me@ada.test", "max@example.org"}));
  const auto message = tallyhour::test::readMessage(received->message);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->subject, "Dunning notice for invoice 2026-001");
  EXPECT_NE(message->to.find("boss@acme.test"), std::string::npos);
  EXPECT_NE(message->cc.find("me@ada.test"), std::string::npos);
  ASSERT_EQ(message->attachments.size(), 2U);
  // Each attachment arrives under the name the dunning plugin gave it, with the bytes its base64
  // content decodes to.
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Json& made = compose["attachments"][i];
    EXPECT_EQ(message->attachments[i].filename, made["filename"].get<std::string>());
    EXPECT_EQ(message->attachments[i].contentType, "application/pdf");
    EXPECT_EQ(message->attachments[i].content, *decodeBase64(made["contentBase64"].get<std::string>()));
  }
  // The reminder comes before the invoice PDF.
  EXPECT_EQ(message->attachments[0].filename, "Reminder-Level2-2026-001.pdf");
  EXPECT_EQ(message->attachments[1].filename, "Invoice-2026-001.pdf");

  // The page completes the compose with what went out; the dunning plugin records it.
  ASSERT_EQ(
      *run(commands::CoreMailComposeDone{
          .composeId = compose["id"].get<std::string>(),
          .result = {{"sent", true}, {"mock", false}, {"to", lastRequest["to"]}, {"cc", lastRequest["cc"]}}}),
      true);
  const auto recorded = records();
  ASSERT_EQ(recorded.count("i1"), 1U);
  ASSERT_EQ(recorded.at("i1").history.size(), 1U);
  // The entry's recipients are the to and cc lists of the last request; the sender's blind copy is
  // not among them.
  EXPECT_EQ(recorded.at("i1").history[0],
            (dunning::ReminderEntry{.level = 2,
                                    .date = clock.now(),
                                    .channel = dunning::Channel::mail,
                                    .to = {"pay@acme.test", "boss@acme.test", "me@ada.test"}}));
  // A compose is completed once.
  EXPECT_EQ(*run(commands::CoreMailComposeDone{.composeId = compose["id"].get<std::string>(),
                                               .result = {{"sent", true}, {"to", lastRequest["to"]}}}),
            false);
  // The refused second completion leaves the history at one entry.
  EXPECT_EQ(records().at("i1").history.size(), 1U);
}

} // namespace
} // namespace tallyhour::mail
