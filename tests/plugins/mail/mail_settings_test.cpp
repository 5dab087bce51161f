/*
 * Checks the settings rules of the mail plugin. normaliseMailSettings turns any stored Json,
 * including wrong types and non-objects, into a MailSettings, and toJson writes it back so that a
 * second pass gives the same values. isValidHost and isValidAddress are the rules behind
 * problemFields, and parseRecipients splits the recipient field. normaliseSentLog cleans and
 * bounds the record of sent invoices. Every test is table driven and prints its input on a
 * mismatch.
 */
#include "plugins/mail/mail_settings.hpp"

#include <gtest/gtest.h>

namespace tallyhour::mail {
namespace {

TEST(MailSettings, PortFollowsTheSecurityUnlessItIsOneOfTheThree)
{
  struct Case {
    Json stored;
    std::string security;
    int port;
  };
  // Port 25 is replaced by the security's port, 587 for starttls and 465 for ssl, while 2525 and
  // 587 under ssl are kept. A port given as a string, an upper-case "SSL", a fractional port, an
  // empty object or an array all fall back to starttls on 587.
  const Case cases[] = {
      {{{"smtpPort", 25}, {"smtpSecurity", "starttls"}}, "starttls", 587},
      {{{"smtpPort", 25}, {"smtpSecurity", "ssl"}}, "ssl", 465},
      {{{"smtpPort", 2525}, {"smtpSecurity", "ssl"}}, "ssl", 2525},
      {{{"smtpPort", 587}, {"smtpSecurity", "ssl"}}, "ssl", 587},
      {{{"smtpPort", "465"}, {"smtpSecurity", "SSL"}}, "starttls", 587},
      {{{"smtpPort", 465.5}}, "starttls", 587},
      {Json::object(), "starttls", 587},
      {Json::array({1, 2}), "starttls", 587},
  };
  for (const auto& [stored, security, port] : cases) {
    const auto settings = normaliseMailSettings(stored);
    EXPECT_EQ(settings.smtpSecurity, security) << stored.dump();
    EXPECT_EQ(settings.smtpPort, port) << stored.dump();
  }
}

TEST(MailSettings, HostKeepsOnlyTheBareLowerCaseName)
{
  // Blanks are trimmed, case is lowered, and a scheme, port, path and query are cut away. A
  // leading digit stops "1http" being taken as a scheme, so the cut at the colon leaves "1http". A
  // bare "://" leaves nothing, and the 400-character name is cut to 300.
  const std::pair<std::string, std::string> cases[] = {
      {"  SMTPS://Mail.Example.COM:465/path?x=1 ", "mail.example.com"},
      {"https://smtp.example.org", "smtp.example.org"},
      {"smtp.example.org:587", "smtp.example.org"},
      {"smtp.example.org/submit", "smtp.example.org"},
      {"1http://smtp.example.org", "1http"},
      {"://smtp.example.org", ""},
      {std::string(400, 'a'), std::string(300, 'a')},
  };
  for (const auto& [typed, host] : cases)
    EXPECT_EQ(normaliseMailSettings({{"smtpHost", typed}}).smtpHost, host) << typed;
}

TEST(MailSettings, TextsAreTrimmedAndCutTemplatesOnlyCut)
{
  // Plain fields are trimmed and cut, with fromName going from 250 to 200 characters, and a number
  // for fromAddress becomes empty. The subject template keeps its leading blanks and is cut by
  // characters, not bytes: two spaces, "Ä" and 247 letters make 250 characters, although "Ä" takes
  // two bytes in UTF-8.
  const auto settings = normaliseMailSettings({{"smtpUser", "  max@example.org \n"},
                                               {"fromName", std::string(250, 'n')},
                                               {"fromAddress", 42},
                                               {"replyTo", " "},
                                               {"subjectTemplate", "  Ä" + std::string(300, 's')},
                                               {"bodyTemplate", "\n  body  \n"},
                                               {"unknown", true}});
  EXPECT_EQ(settings.smtpUser, "max@example.org");
  EXPECT_EQ(settings.fromName, std::string(200, 'n'));
  EXPECT_EQ(settings.fromAddress, "");
  EXPECT_EQ(settings.replyTo, "");
  EXPECT_EQ(settings.subjectTemplate, "  Ä" + std::string(247, 's'));
  EXPECT_EQ(settings.bodyTemplate, "\n  body  \n");
  // Keys not in MailSettings are not written back, and deviceSecrets is written only when a
  // password was kept.
  const Json written = toJson(settings);
  EXPECT_FALSE(written.contains("unknown"));
  EXPECT_FALSE(written.contains("deviceSecrets"));
  EXPECT_EQ(normaliseMailSettings(written).subjectTemplate, settings.subjectTemplate);
}

TEST(MailSettings, DeviceSecretsKeepOnlyAUsablePassword)
{
  // A password is kept only if it is a non-empty string of at most 1024 characters inside an
  // object. On writing, only that password remains and other secret keys are dropped.
  const std::pair<Json, std::optional<std::string>> cases[] = {
      {{{"smtpPassword", "pw"}, {"other", "x"}}, "pw"},
      {{{"smtpPassword", ""}}, std::nullopt},
      {{{"smtpPassword", 7}}, std::nullopt},
      {{{"smtpPassword", std::string(1024, 'p')}}, std::string(1024, 'p')},
      {{{"smtpPassword", std::string(1025, 'p')}}, std::nullopt},
      {"pw", std::nullopt},
  };
  for (const auto& [secrets, password] : cases) {
    const auto settings = normaliseMailSettings({{"deviceSecrets", secrets}});
    EXPECT_EQ(settings.devicePassword, password) << secrets.dump().substr(0, 40);
    if (password)
      EXPECT_EQ(toJson(settings)["deviceSecrets"], Json({{"smtpPassword", *password}}));
  }
}

TEST(MailSettings, HostRuleAcceptsPublicNamesOnly)
{
  // Labels may hold letters, digits and inner hyphens, with at most 63 characters each and none
  // empty. The last label must be at least two letters. Single names, IP addresses and a trailing
  // dot are rejected.
  const std::pair<std::string, bool> cases[] = {
      {"mail.example.com", true},
      {"a.de", true},
      {"smtp-1.mail.example.org", true},
      {"mail.tallyhour.test", true},
      {"localhost", false},
      {"192.168.0.1", false},
      {"mail.example.c0m", false},
      {"mail.example.c", false},
      {"-mail.example.com", false},
      {"mail-.example.com", false},
      {"mail..example.com", false},
      {".example.com", false},
      {"mail.example.com.", false},
      {"a.d", false},
      {"mail_1.example.com", false},
      {std::string(64, 'a') + ".com", false},
      {std::string(63, 'a') + ".com", true},
      {"", false},
  };
  for (const auto& [host, valid] : cases)
    EXPECT_EQ(isValidHost(host), valid) << host;
}

TEST(MailSettings, AddressRule)
{
  // An address must have exactly one at sign and no blank, no-break space, angle bracket or quote.
  // Its domain needs a dot with text on both sides somewhere past its first character, so
  // ".example.org" passes and ".org" fails. The total limit is 254 characters: 246 plus "@abc.org"
  // is 254 and passes, one more fails.
  const std::pair<std::string, bool> cases[] = {
      {"max@example.org", true},
      {"a@b.c", true},
      {"max.mustermann+x@mail.example.org", true},
      {"max@.example.org", true},
      {"max@example", false},
      {"max@example.", false},
      {"max@.org", false},
      {"@example.org", false},
      {"max@@example.org", false},
      {"max@exa@mple.org", false},
      {"max @example.org", false},
      {"max\u00a0@example.org", false},
      {"<max@example.org>", false},
      {"\"max\"@example.org", false},
      {"", false},
      {std::string(246, 'm') + "@abc.org", true},
      {std::string(247, 'm') + "@abc.org", false},
  };
  for (const auto& [address, valid] : cases)
    EXPECT_EQ(isValidAddress(address), valid) << address;
}

TEST(MailSettings, ProblemFieldsInTheirOrder)
{
  const Json good = {
      {"smtpHost", "mail.example.org"}, {"smtpUser", "max"}, {"fromAddress", "max@example.org"}};
  // Problems follow the order host, user, from address, reply-to. Reply-to is reported only when
  // it is set and invalid. The host is checked after normalisation, so a URL with a scheme and
  // port passes.
  const std::pair<Json, std::vector<std::string>> cases[] = {
      {good, {}},
      {Json::object(), {"smtpHost", "smtpUser", "fromAddress"}},
      {{{"replyTo", "nobody"}}, {"smtpHost", "smtpUser", "fromAddress", "replyTo"}},
      {{{"smtpHost", "localhost"},
        {"smtpUser", "max"},
        {"fromAddress", "max@example.org"},
        {"replyTo", "x@y.de"}},
       {"smtpHost"}},
      {{{"smtpHost", "https://MAIL.example.org:465"},
        {"smtpUser", "max"},
        {"fromAddress", "max@example.org"}},
       {}},
  };
  for (const auto& [stored, problems] : cases)
    EXPECT_EQ(problemFields(normaliseMailSettings(stored)), problems) << stored.dump();
}

TEST(MailSettings, RecipientsSplitOnBlanksCommasAndSemicolons)
{
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a@x.de; b@y.de, a@x.de", {"a@x.de", "b@y.de"}},
      {"  ,;; \n", {}},
      {"a@x.de\tb@y.de\u00a0c@z.de", {"a@x.de", "b@y.de", "c@z.de"}},
      {"A@x.de a@x.de", {"A@x.de", "a@x.de"}},
      {"not an address", {"not", "an", "address"}},
  };
  for (const auto& [field, recipients] : cases)
    EXPECT_EQ(parseRecipients(field), recipients) << field;
}

TEST(MailSettings, SentLogDropsBrokenEntriesAndCutsTheRest)
{
  // An entry survives only if it is an object with a numeric, finite-size "at" and a string "to".
  // Here "ok" and "old" survive.
  const Json stored = {
      {"ok",
       {{"at", 1000},
        {"to", std::string(700, 't')},
        {"subject", std::string(300, 's')},
        {"text", std::string(6000, 'x')},
        {"attachments", Json::array({std::string(130, 'a'), 1, "b", "c", "d", "e", "f"})}}},
      {"old", {{"at", 2000.7}, {"to", "a@x.de"}}},
      {"noAt", {{"to", "a@x.de"}}},
      {"textAt", {{"at", "1000"}, {"to", "a@x.de"}}},
      {"hugeAt", {{"at", 1e300}, {"to", "a@x.de"}}},
      {"noTo", {{"at", 1000}}},
      {"listTo", {{"at", 1000}, {"to", Json::array({"a@x.de"})}}},
      {"notAnObject", 5},
  };
  const auto log = normaliseSentLog(stored);
  ASSERT_EQ(log.size(), 2U);
  const auto& ok = log.at("ok");
  // Limits are 600 characters for "to", 250 for the subject and 5000 for the text. For
  // attachments, non-strings are dropped, each name is cut to 120 characters, and at most five are
  // kept.
  EXPECT_EQ(ok.to.size(), 600U);
  EXPECT_EQ(ok.subject->size(), 250U);
  EXPECT_EQ(ok.text->size(), 5000U);
  EXPECT_EQ(ok.attachments, (std::vector<std::string>{std::string(120, 'a'), "b", "c", "d", "e"}));
  const auto& old = log.at("old");
  // A fractional time is truncated, so 2000.7 becomes 2000. The absent subject and text are left
  // out again when the entry is written.
  EXPECT_EQ(old.at, 2000);
  EXPECT_FALSE(old.subject.has_value());
  EXPECT_FALSE(old.text.has_value());
  EXPECT_EQ(toJson(old), Json({{"at", 2000}, {"to", "a@x.de"}}));
  EXPECT_TRUE(normaliseSentLog(Json::array()).empty());
}

TEST(MailSettings, SentLogKeepsTheNewest500)
{
  Json stored = Json::object();
  for (int i = 0; i < 600; ++i)
    stored["invoice-" + std::to_string(i)] = {{"at", (i * 7919) % 600}, {"to", "a@x.de"}};
  const auto log = normaliseSentLog(stored);
  ASSERT_EQ(log.size(), 500U);
  for (const auto& [id, entry] : log)
    EXPECT_GE(entry.at, 100) << id;
  EXPECT_EQ(normaliseMailSettings({{"sentLog", stored}}).sentLog.size(), 500U);
}

} // namespace
} // namespace tallyhour::mail
