/*
 * Tests SMTP sending and verification: mailSend, mailVerify and the helpers isValidMailbox,
 * sanitiseFilename, dotStuff and decodeSendRequest. request() builds a valid baseline that each
 * refused case changes in one way; those cases use a resolver that fails the test if it is called,
 * which proves the checks happen before any connection. Server tests start an SmtpTestServer with
 * the given settings, send, and then read the captured envelope and message back with readMessage.
 * Verify cases also check the recorded authentication attempts, including that no password went
 * out when TLS or a shared mechanism was missing.
 */
#include "connectors/smtp/address.hpp"
#include "connectors/smtp/mail.hpp"
#include "mime_reader.hpp"
#include "smtp_test_server.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tallyhour::test {
namespace {

using connectors::Failure;
using namespace connectors::smtp;

std::string base64(std::string_view bytes)
{
  // 4 * ceil(n / 3) characters plus one for the NUL that EVP_EncodeBlock writes; resizing to its
  // return value drops the NUL. For example, 4,096 bytes give 4 * 1,366 = 5,464 characters.
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  encoded.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()))));
  return encoded;
}

// Random content makes the byte-for-byte comparisons catch any corruption in transfer.
std::string randomBytes(std::size_t size)
{
  std::string bytes(size, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(size));
  return bytes;
}

SmtpConfig config(const std::string& security = "starttls", const std::string& password = testPassword)
{
  // Port 465 for "ssl", 587 for anything else.
  return {testMailHost, static_cast<std::uint16_t>(security == "ssl" ? 465 : 587), security, testUser,
          password};
}

SendRequest request(const std::string& security = "starttls")
{
  SendRequest request;
  request.smtp = config(security);
  request.from = {"Max Müller", "max@example.org"};
  request.to = {"kunde@example.com"};
  request.subject = "Rechnung 2025-001";
  request.text = "Guten Tag,\nanbei die Rechnung.\n";
  return request;
}

Failure failed(const std::string& code, const std::string& field = {})
{
  return Failure{code, field};
}

// ---- Checks made before any connection ----------------------------------------------------------

struct RefusedCase {
  const char* name;
  void (*change)(SendRequest&);
  Failure expected;
};

class RefusedRequest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRequest, FailsWithItsCodeAndFieldWithoutConnecting)
{
  SendRequest refused = request();
  GetParam().change(refused);
  connectors::NetworkAccess unreachable;
  unreachable.resolve = [](const std::string&,
                           std::uint16_t) -> std::optional<std::vector<connectors::Endpoint>> {
    ADD_FAILURE() << "resolved although the request was refused";
    return std::nullopt;
  };
  const auto result = mailSend(refused, unreachable);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), GetParam().expected);
}

std::vector<AttachmentInput> pdfs(std::size_t count, std::size_t bytes)
{
  return std::vector<AttachmentInput>(
      count, AttachmentInput{"a.pdf", "application/pdf", base64(std::string(bytes, 'x'))});
}

// Limits shown here and in later tests: ten recipients across to, cc and bcc pass but eleven fail
// under the field "to"; 250 subject characters pass but 251 fail; six attachments fail; and
// attachmentsTooLarge carries no field.
const RefusedCase refusedCases[] = {
    {"port25", [](SendRequest& r) { r.smtp.port = 25; }, failed("invalidTarget", "smtp.port")},
    {"ipAddress", [](SendRequest& r) { r.smtp.host = "127.0.0.1"; }, failed("invalidTarget", "smtp.host")},
    {"localhost", [](SendRequest& r) { r.smtp.host = "localhost"; }, failed("invalidTarget", "smtp.host")},
    {"trailingDot", [](SendRequest& r) { r.smtp.host = "mail.example.org."; },
     failed("invalidTarget", "smtp.host")},
    {"upperSecurity", [](SendRequest& r) { r.smtp.security = "STARTTLS"; },
     failed("invalidRequest", "smtp.security")},
    {"emptyPassword", [](SendRequest& r) { r.smtp.password = ""; },
     failed("invalidRequest", "smtp.credentials")},
    {"controlInUser", [](SendRequest& r) { r.smtp.username = "max\nRCPT"; },
     failed("invalidRequest", "smtp.credentials")},
    {"fromAddress", [](SendRequest& r) { r.from.address = "max example.org"; },
     failed("invalidRequest", "from.address")},
    {"fromName", [](SendRequest& r) { r.from.name = "Max\r\nBcc: x@example.org"; },
     failed("invalidRequest", "from.name")},
    {"toAddress",
     [](SendRequest& r) {
       // One bad entry among good ones still fails the whole list.
       r.to = {"a@example.com", "no-at-sign"};
     },
     failed("invalidRequest", "to")},
    {"ccAddress", [](SendRequest& r) { r.cc = {"a@"}; }, failed("invalidRequest", "cc")},
    {"bccAddress", [](SendRequest& r) { r.bcc = {"@example.com"}; }, failed("invalidRequest", "bcc")},
    {"noTo",
     [](SendRequest& r) {
       r.to.clear();
       // Cc recipients alone do not satisfy the need for a To recipient.
       r.cc = {"a@example.com"};
     },
     failed("invalidRequest", "to")},
    {"elevenRecipients",
     [](SendRequest& r) {
       r.to = std::vector<std::string>(5, "a@example.com");
       r.bcc = std::vector<std::string>(6, "b@example.com");
     },
     failed("invalidRequest", "to")},
    {"blankSubject", [](SendRequest& r) { r.subject = "  "; }, failed("invalidRequest", "subject")},
    {"subject251", [](SendRequest& r) { r.subject = std::string(251, 's'); },
     failed("invalidRequest", "subject")},
    {"textNul", [](SendRequest& r) { r.text = std::string("a\0b", 3); }, failed("invalidRequest", "text")},
    {"textTooLong", [](SendRequest& r) { r.text = std::string(200'001, 't'); },
     failed("invalidRequest", "text")},
    // The sixth fails before any content is decoded: its content is not Base64 at all.
    {"sixAttachments",
     [](SendRequest& r) {
       // The count is checked before any content is decoded.
       r.attachments = std::vector<AttachmentInput>(6, AttachmentInput{"a.pdf", "application/pdf", "%%%"});
     },
     failed("invalidRequest", "attachments")},
    {"png",
     [](SendRequest& r) {
       r.attachments = {{"a.png", "image/png", base64("x")}};
     },
     failed("invalidRequest", "attachments.contentType")},
    {"punctuationName",
     [](SendRequest& r) {
       // sanitiseFilename turns "///" into an empty name, which is refused.
       r.attachments = {{"///", "application/pdf", base64("x")}};
     },
     failed("invalidRequest", "attachments.filename")},
    {"notBase64",
     [](SendRequest& r) {
       r.attachments = {{"a.pdf", "application/pdf", "not base64!"}};
     },
     failed("invalidRequest", "attachments.contentBase64")},
    // Strict Base64 only: nothing after a stray character, no white space, no URL-safe letters.
    {"junkAfterBase64",
     [](SendRequest& r) {
       r.attachments = {{"a.pdf", "application/pdf", "QUJD-junk"}};
     },
     failed("invalidRequest", "attachments.contentBase64")},
    {"lineBreakInBase64",
     [](SendRequest& r) {
       r.attachments = {{"a.pdf", "application/pdf", "QUJD\nRA=="}};
     },
     failed("invalidRequest", "attachments.contentBase64")},
    {"emptyContent",
     [](SendRequest& r) {
       // Empty content is refused as well.
       r.attachments = {{"a.pdf", "application/pdf", ""}};
     },
     failed("invalidRequest", "attachments.contentBase64")},
    {"twoOf3MiB", [](SendRequest& r) { r.attachments = pdfs(2, 3 * 1024 * 1024); },
     failed("attachmentsTooLarge")},
    {"replyTo", [](SendRequest& r) { r.replyTo = "reply to@example.org"; },
     failed("invalidRequest", "replyTo")},
    // The message comes before the server settings.
    {"messageFirst",
     [](SendRequest& r) {
       // Both the port and the subject are wrong, and only the subject is reported.
       r.smtp.port = 25;
       r.subject.clear();
     },
     failed("invalidRequest", "subject")},
};

INSTANTIATE_TEST_SUITE_P(Smtp, RefusedRequest, ::testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SmtpAddress, AcceptsCommonAddressesAndRefusesBrokenOnes)
{
  for (const char* valid :
       {"max@example.org", "max.mustermann+rechnung@sub.example.co.uk", "\"max muster\"@example.org",
        "\"a\\\"b\"@example.org", "x@[192.0.2.1]", "x@[IPv6:2001:db8::1]", "o'brien@example.ie"})
    EXPECT_TRUE(isValidMailbox(valid)) << valid;
  for (const char* invalid :
       {"", "max", "max@", "@example.org", "max muster@example.org", "max..m@example.org", ".max@example.org",
        "max@example", "max@exa mple.org", "max@-example.org", "max@example.org\r\n", "a@b@example.org",
        "x@[999.0.0.1]", "\"unterminated@example.org"})
    EXPECT_FALSE(isValidMailbox(invalid)) << invalid;
  // A 64-character local part is accepted and 65 characters is refused.
  EXPECT_TRUE(isValidMailbox(std::string(64, 'a') + "@example.org"));
  EXPECT_FALSE(isValidMailbox(std::string(65, 'a') + "@example.org"));
}

TEST(SmtpAttachmentName, KeepsSafeCharactersAndCollapsesTheRest)
{
  // The cases show that only the last path segment is kept, each run of other characters (such as
  // "ö", " & " less its spaces, or "\";") becomes a single '-', and leading and trailing dots or
  // punctuation are dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"Rechnung 2025-001.pdf", "Rechnung 2025-001.pdf"},
      {"C:\\Users\\max\\Rechnung.pdf", "Rechnung.pdf"},
      {"../../etc/passwd", "passwd"},
      {"Größe & Maß.xml", "Gr-e - Ma-.xml"},
      {"..hidden..", "hidden"},
      {"///", ""},
      {"\"quoted\"; name=x.pdf", "quoted- name-x.pdf"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(sanitiseFilename(input), expected) << input;
  // Names are cut to 120 characters, so here the extension is lost.
  EXPECT_EQ(sanitiseFilename(std::string(200, 'a') + ".pdf"), std::string(120, 'a'));
}

TEST(SmtpDotStuffing, DoublesLeadingDotsAndEndsWithALineBreak)
{
  // Every line beginning with '.' gets one more, and a final CR LF is added only when it is
  // missing.
  EXPECT_EQ(dotStuff(".a\r\nb.\r\n..c"), "..a\r\nb.\r\n...c\r\n");
  EXPECT_EQ(dotStuff("x\r\n"), "x\r\n");
}

TEST(SmtpRequest, ARecordOfWrongTypesNamesTheKey)
{
  // Error keys are paths under the given root name; a port given as a string is refused.
  const auto wrongPort = decodeSendRequest(
      connectors::Json::parse(
          R"({"smtp":{"host":"a.b","port":"587","security":"ssl","username":"u","password":"p"},
        "from":{"address":"a@b.de"},"to":["x@y.de"],"subject":"s","text":""})"),
      "request");
  ASSERT_FALSE(wrongPort);
  EXPECT_EQ(wrongPort.error().key, "request.smtp.port");
  const auto missingTo = decodeSendRequest(
      connectors::Json::parse(
          R"({"smtp":{"host":"a.b","port":587,"security":"ssl","username":"u","password":"p"},
        "from":{"address":"a@b.de"},"subject":"s","text":""})"),
      "request");
  ASSERT_FALSE(missingTo);
  EXPECT_EQ(missingTo.error().key, "request.to");
  // Null name and replyTo count as absent, and the unknown "extra" key is ignored.
  const auto decoded = decodeSendRequest(
      connectors::Json::parse(
          R"({"smtp":{"host":"a.b","port":587,"security":"ssl","username":"u","password":"p"},
        "from":{"address":"a@b.de","name":null},"replyTo":null,"to":["x@y.de"],"subject":"s","text":"",
        "attachments":[{"filename":"a.pdf","contentType":"application/pdf","contentBase64":"eA=="}],"extra":1})"),
      "request");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->smtp.port, 587);
  EXPECT_FALSE(decoded->replyTo);
  EXPECT_EQ(decoded->attachments.at(0).contentBase64, "eA==");
}

// ---- Against the real server -------------------------------------------------------------------

TEST(SmtpServer, SendsOverStartTlsWithPlainAndTheMessageArrivesIntact)
{
  SmtpTestServer server({.authMethods = {"PLAIN", "LOGIN"}});
  SendRequest sent = request();
  // The padded, mixed-case host must still reach the test server, so it is trimmed and lower-cased
  // before resolving.
  sent.smtp.host = "  MAIL.Tallyhour.TEST ";
  sent.replyTo = " buchhaltung@example.org ";
  sent.cc = {"chef@example.com"};
  sent.bcc = {"archiv@example.org"};
  sent.subject = "  Rechnung Nr. 7 – Übersicht für März  ";
  sent.text = "Hallo,\r\nanbei die Rechnung.\n\nGrüße\n";
  const std::string pdf = randomBytes(4096);
  sent.attachments = {{"Rechnung/2025 001.pdf", "application/pdf", base64(pdf)},
                      {"x.xml", "application/xml", base64("<Invoice/>")}};

  const auto result = mailSend(sent, server.network());
  ASSERT_TRUE(result) << result.error().code;
  // The result counts accepted recipients: one To, one Cc and one Bcc make 3.
  EXPECT_EQ(*result, 3u);

  const auto received = server.message(1);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->envelope["mailFrom"], "max@example.org");
  EXPECT_EQ(received->envelope["rcptTo"],
            nlohmann::json({"kunde@example.com", "chef@example.com", "archiv@example.org"}));
  // PLAIN is used when the server offers both PLAIN and LOGIN.
  EXPECT_EQ(received->envelope["authMethod"], "PLAIN");
  const auto message = readMessage(received->message);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->from, "Max Müller <max@example.org>");
  EXPECT_EQ(message->replyTo, "buchhaltung@example.org");
  EXPECT_EQ(message->to, "kunde@example.com");
  EXPECT_EQ(message->cc, "chef@example.com");
  EXPECT_EQ(message->bcc, "");
  // The Bcc address appears only in the envelope, nowhere in the message bytes.
  EXPECT_EQ(received->message.find("archiv@example.org"), std::string::npos);
  EXPECT_EQ(message->subject, "Rechnung Nr. 7 – Übersicht für März");
  // The raw Subject line is checked too, to confirm the non-ASCII text was sent as encoded words.
  const auto subjectLine = received->message.substr(received->message.find("\r\nSubject: "));
  EXPECT_NE(subjectLine.substr(0, subjectLine.find("\r\n", 2)).find("=?UTF-8?"), std::string::npos)
      << "non-ASCII subject as encoded words";
  EXPECT_TRUE(message->hasDate);
  EXPECT_NE(message->messageId.find("@example.org"), std::string::npos);
  EXPECT_EQ(message->mimeVersion, "1.0");
  EXPECT_EQ(message->contentType, "multipart/mixed");
  // The mixed CR LF and LF input arrives as plain LF lines, since readMessage strips CRs.
  EXPECT_EQ(message->text, "Hallo,\nanbei die Rechnung.\n\nGrüße\n");
  ASSERT_EQ(message->attachments.size(), 2u);
  // The attachment name went through sanitiseFilename, which kept only "2025 001.pdf".
  EXPECT_EQ(message->attachments[0].filename, "2025 001.pdf");
  EXPECT_EQ(message->attachments[0].contentType, "application/pdf");
  EXPECT_EQ(message->attachments[0].content, pdf);
  EXPECT_EQ(message->attachments[1].contentType, "application/xml");
  EXPECT_EQ(message->attachments[1].content, "<Invoice/>");
}

TEST(SmtpServer, LinesBeginningWithADotSurvive)
{
  SmtpTestServer server({});
  SendRequest sent = request();
  // The text starts and ends with a lone dot; without dot stuffing, a "." line would end the DATA
  // phase early.
  sent.text = ".\n.eine Zeile mit Punkt\n..zwei Punkte\nEnde\n.";
  const auto result = mailSend(sent, server.network());
  ASSERT_TRUE(result) << result.error().code;
  const auto received = server.message(1);
  ASSERT_TRUE(received);
  // Plain ASCII travels unencoded, so the dots reach the wire at the start of lines.
  EXPECT_NE(received->message.find("\r\n.\r\n.eine Zeile mit Punkt\r\n..zwei Punkte\r\nEnde\r\n.\r\n"),
            std::string::npos);
  const auto message = readMessage(received->message);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, sent.text);
}

TEST(SmtpServer, AFiveMebibyteAttachmentArrivesByteForByte)
{
  // Implicit TLS on the server, matched by "ssl" in the request.
  SmtpTestServer server({.implicitTls = true});
  SendRequest sent = request("ssl");
  const std::string content = randomBytes(maxAttachmentBytes);
  sent.attachments = {{"gross.pdf", "application/pdf", base64(content)}};
  const auto result = mailSend(sent, server.network());
  ASSERT_TRUE(result) << result.error().code;
  const auto received = server.message(1);
  ASSERT_TRUE(received);
  const auto message = readMessage(received->message);
  ASSERT_TRUE(message);
  ASSERT_EQ(message->attachments.size(), 1u);
  // EXPECT_TRUE keeps a mismatch from printing megabytes of content.
  EXPECT_TRUE(message->attachments[0].content == content);
}

TEST(SmtpServer, TenRecipientsAreAccepted)
{
  SmtpTestServer server({});
  SendRequest sent = request();
  sent.to = std::vector<std::string>(4, "a@example.com");
  sent.cc = std::vector<std::string>(3, "b@example.com");
  sent.bcc = std::vector<std::string>(3, "c@example.com");
  // 125 'a' plus 125 'ä' make 250 characters but 375 bytes, so the subject limit counts
  // characters, not bytes.
  sent.subject = std::string(250 / 2, 'a') + [] {
    std::string umlauts;
    for (int i = 0; i < 125; ++i)
      umlauts += "ä";
    return umlauts;
  }();
  const auto result = mailSend(sent, server.network());
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_EQ(*result, 10u);
}

struct VerifyCase {
  const char* name;
  SmtpServerSettings server;
  std::string security;
  std::string password;
  // nullopt means verification must succeed.
  std::optional<std::string> error;
  // nullopt means no authentication attempt may reach the server.
  std::optional<std::string> method;
};

class SmtpVerify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(SmtpVerify, SignsInOrFailsWithTheStepsCode)
{
  const auto& param = GetParam();
  SmtpTestServer server(param.server);
  const auto result = mailVerify(config(param.security, param.password), server.network());
  if (param.error) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Failure{*param.error});
  } else {
    EXPECT_TRUE(result) << result.error().code;
  }
  const auto attempts = server.authAttempts();
  if (param.method) {
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0]["method"], *param.method);
    // The one attempt made must have run over TLS.
    EXPECT_EQ(attempts[0]["secure"], true);
  } else {
    EXPECT_TRUE(attempts.empty()) << "the password must not have been sent";
  }
}

// A missing STARTTLS offer or a missing shared mechanism fails before the password is sent, and a
// certificate for another name fails at TLS.
const VerifyCase verifyCases[] = {
    {"startTlsPlain", {.authMethods = {"PLAIN"}}, "starttls", testPassword, std::nullopt, "PLAIN"},
    {"startTlsLogin", {.authMethods = {"LOGIN"}}, "starttls", testPassword, std::nullopt, "LOGIN"},
    {"implicitTlsPlain",
     {.implicitTls = true, .authMethods = {"PLAIN"}},
     "ssl",
     testPassword,
     std::nullopt,
     "PLAIN"},
    {"implicitTlsLogin",
     {.implicitTls = true, .authMethods = {"LOGIN"}},
     "ssl",
     testPassword,
     std::nullopt,
     "LOGIN"},
    {"wrongPasswordPlain", {.authMethods = {"PLAIN"}}, "starttls", "wrong", "authFailed", "PLAIN"},
    {"wrongPasswordLogin",
     {.implicitTls = true, .authMethods = {"LOGIN"}},
     "ssl",
     "wrong",
     "authFailed",
     "LOGIN"},
    {"noStartTls", {.hideStartTls = true}, "starttls", testPassword, "tlsUnavailable", std::nullopt},
    {"noUsableMechanism",
     {.authMethods = {"XOAUTH2"}},
     "starttls",
     testPassword,
     "authUnsupported",
     std::nullopt},
    {"otherNameStartTls",
     {.certificateName = "other.tallyhour.test"},
     "starttls",
     testPassword,
     "tlsFailed",
     std::nullopt},
    {"otherNameImplicitTls",
     {.implicitTls = true, .certificateName = "other.tallyhour.test"},
     "ssl",
     testPassword,
     "tlsFailed",
     std::nullopt},
    // A plain server where TLS from the first byte was asked for.
    {"implicitTlsAgainstPlain", {}, "ssl", testPassword, "tlsFailed", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Smtp, SmtpVerify, ::testing::ValuesIn(verifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SmtpServer, ACertificateFromAnotherAuthorityIsRefused)
{
  SmtpTestServer server({});
  auto network = server.network();
  // A second, separate authority does not vouch for the server, so verification fails at TLS
  // before any login.
  network.trustAnchorsPem = makeCertificates("mail.tallyhour.test").authorityPem;
  const auto result = mailVerify(config(), network);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "tlsFailed");
  EXPECT_TRUE(server.authAttempts().empty());
}

TEST(SmtpServer, ARefusedRecipientAmongAcceptedOnesIsNamedAndNothingIsSent)
{
  SmtpTestServer server({.rejectRecipients = {"weg@example.com"}});
  SendRequest sent = request();
  sent.to = {"a@example.com", "weg@example.com", "c@example.com"};
  const auto result = mailSend(sent, server.network());
  ASSERT_FALSE(result);
  // The failure names the refused recipient, and toJson leaves out the empty field.
  EXPECT_EQ(result.error(), (Failure{"recipientRejected", {}, "weg@example.com"}));
  EXPECT_EQ(connectors::toJson(result.error()),
            connectors::Json({{"error", "recipientRejected"}, {"recipient", "weg@example.com"}}));
  // No message is delivered when any one recipient is refused.
  EXPECT_FALSE(server.message(1));
}

TEST(SmtpServer, AServerThatHangsUpAfterTheMessageLosesTheConnection)
{
  SmtpTestServer server({.dropAfterData = true});
  SendRequest sent = request();
  // A 256 KiB attachment makes sure the drop happens while the exchange is still under way.
  sent.attachments = {{"a.pdf", "application/pdf", base64(randomBytes(256 * 1024))}};
  const auto result = mailSend(sent, server.network());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "connectionLost");
}

TEST(SmtpServer, UnknownHostsAndClosedPortsFailBeforeTheConversation)
{
  SmtpTestServer server({});
  auto network = server.network();
  SmtpConfig unknown = config();
  // The test server's network does not resolve this name.
  unknown.host = "nowhere.tallyhour.test";
  EXPECT_EQ(mailVerify(unknown, network).error().code, "hostNotFound");

  network.resolve = [](const std::string&,
                       std::uint16_t) -> std::optional<std::vector<connectors::Endpoint>> {
    return std::vector{loopbackEndpoint(0)};
  };
  EXPECT_EQ(mailVerify(config(), network).error().code, "connectFailed");
}

} // namespace
} // namespace tallyhour::test
