/*
 * Tests the message helpers directly, with no plugin or store. sendRequest turns settings,
 * password and message into the host's send request, and blindCopyOf decides the sender's copy.
 * sendBlocker ranks a draft's problems so that the first one that applies is reported, and
 * failureMessage turns host failures into English text.
 */
#include "plugins/mail/mail_message.hpp"

#include <gtest/gtest.h>

namespace tallyhour::mail {
namespace {

// Normalised the way saved settings are; SSL on this port is kept as given.
MailSettings senderSettings()
{
  return normaliseMailSettings({{"smtpHost", "mail.example.org"},
                                {"smtpPort", 2525},
                                {"smtpSecurity", "ssl"},
                                {"smtpUser", "max"},
                                {"fromName", "Max"},
                                {"fromAddress", "max@example.org"}});
}

TEST(MailMessage, RequestCarriesServerSenderAndBlindCopy)
{
  auto settings = senderSettings();
  // The subject is trimmed, while the body goes out exactly as typed.
  const Message message{.to = {"a@x.de"}, .subject = "  Hello \n", .text = "  as typed  "};
  Json request = sendRequest(settings, "pw", message);
  EXPECT_EQ(request, Json::parse(R"({
    "smtp": {"host": "mail.example.org", "port": 2525, "security": "ssl", "username": "max", "password": "pw"},
    "from": {"name": "Max", "address": "max@example.org"},
    "to": ["a@x.de"], "bcc": ["max@example.org"], "subject": "Hello", "text": "  as typed  ", "attachments": []
  })"));
  // The first request had neither replyTo nor cc; each appears once it is set.
  settings.replyTo = "office@example.org";
  request = sendRequest(settings, "", {.to = {"a@x.de"}, .cc = {"b@y.de"}});
  EXPECT_EQ(request["replyTo"], "office@example.org");
  EXPECT_EQ(request["cc"], Json::array({"b@y.de"}));
  EXPECT_EQ(request["smtp"]["password"], "");
}

TEST(MailMessage, NoBlindCopyWhenTheSenderIsARecipient)
{
  const auto settings = senderSettings();
  // The blind copy goes to the sender's address unless that address is already in to or cc.
  EXPECT_TRUE(blindCopyOf(settings, {"max@example.org"}, {}).empty());
  EXPECT_TRUE(blindCopyOf(settings, {"a@x.de"}, {"max@example.org"}).empty());
  EXPECT_EQ(blindCopyOf(settings, {"a@x.de"}, {}), std::vector<std::string>{"max@example.org"});
  EXPECT_EQ(sendRequest(settings, "", {.to = {"max@example.org"}})["bcc"], Json::array());
}

TEST(MailMessage, BlockersFirstMatchWins)
{
  const I18n i18n(Language::en);
  const auto settings = senderSettings();
  // Ten space-separated addresses; with the blind copy added they make eleven recipients.
  std::string ten;
  for (int i = 0; i < 10; ++i)
    ten += "r" + std::to_string(i) + "@x.de ";
  struct Case {
    Draft draft;
    std::string blocker;
  };
  const Draft ready{
      .configured = true, .invoiceSelected = true, .attachmentTicked = true, .to = "a@x.de", .subject = "S"};
  // Copies the ready draft and applies one change, so each case differs from a passing draft only
  // where it says.
  const auto with = [&](auto change) {
    Draft draft = ready;
    change(draft);
    return draft;
  };
  // Most cases break two things at once, so the expected text shows which check runs first. Setup
  // comes before the invoice, the invoice before recipients, address validity before the subject,
  // and the subject before the attachment.
  const Case cases[] = {
      {ready, ""},
      {with([](Draft& d) {
         d.configured = false;
         d.to = "";
       }),
       "Email sending is not set up yet."},
      {with([](Draft& d) {
         d.invoiceSelected = false;
         d.to = "";
       }),
       "Please select an invoice."},
      {with([](Draft& d) {
         d.to = " ;, ";
         d.subject = "";
       }),
       "Please enter at least one recipient."},
      {with([](Draft& d) { d.to = "a@x.de, wrong b@"; }), "“wrong” is not a valid email address."},
      {with([](Draft& d) {
         d.cc = "c@";
         d.subject = "";
       }),
       "“c@” is not a valid email address."},
      {with([&](Draft& d) { d.to = ten; }),
       "An email can go to at most 10 addresses, the blind copy to you included."},
      {with([&](Draft& d) {
         // Erasing the first seven characters drops the first address, leaving nine plus the
         // sender. With the sender as a recipient there is no blind copy, so ten addresses pass.
         d.to = ten + " max@example.org";
         d.to.erase(0, 7);
       }),
       ""},
      {with([](Draft& d) {
         d.subject = " \n";
         d.attachmentTicked = false;
       }),
       "Please enter a subject."},
      {with([](Draft& d) { d.attachmentTicked = false; }), "Please select at least one attachment."},
      {with([](Draft& d) {
         // With no invoice or attachment choice at all, those two checks are skipped.
         d.invoiceSelected.reset();
         d.attachmentTicked.reset();
       }),
       ""},
  };
  for (const auto& [draft, blocker] : cases)
    EXPECT_EQ(sendBlocker(draft, settings, i18n), blocker) << draft.to << " / " << draft.subject;
}

TEST(MailMessage, FailureMessages)
{
  const I18n i18n(Language::en);
  // Only recipientRejected and invalidRequest fill in a detail. A code outside the list below, a
  // non-string code, a bare string or null all get the generic text.
  const std::pair<Json, std::string> cases[] = {
      {{{"error", "recipientRejected"}, {"recipient", "b@y.de"}}, "The server rejects the recipient b@y.de."},
      {{{"error", "invalidRequest"}, {"field", "smtp.host"}}, "The server rejected the details (smtp.host)."},
      {{{"error", "authFailed"}},
       "Sign-in rejected. Please check username and password. An app password is often required."},
      {{{"error", "rateLimited"}}, "Sending failed unexpectedly."},
      {{{"error", 5}}, "Sending failed unexpectedly."},
      {"hostNotFound", "Sending failed unexpectedly."},
      {nullptr, "Sending failed unexpectedly."},
  };
  for (const auto& [failure, message] : cases)
    EXPECT_EQ(failureMessage(failure, i18n), message) << failure.dump();
  // Every code has a text of its own in every language.
  for (const auto code :
       {"hostNotFound", "connectFailed", "connectionLost", "protocolError", "tlsUnavailable", "tlsFailed",
        "authFailed", "authUnsupported", "senderRejected", "recipientRejected", "sendFailed",
        "attachmentsTooLarge", "bodyTooLarge", "invalidRequest", "invalidTarget", "internalError"})
    for (const Language language : allLanguages)
      EXPECT_TRUE(I18n::has(language, std::string("mail.errors.") + code)) << code;
}

} // namespace
} // namespace tallyhour::mail
