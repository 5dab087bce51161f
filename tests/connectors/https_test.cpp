/*
 * Runs connectors::httpsFetch against a local Node HTTPS server reached under testApiHost, and
 * checks that malformed requests fail before any name is resolved. The HttpsFetch fixture owns an
 * HttpsServer, so every fixture test starts its own server process, and server_.network() maps the
 * test name to that server on the loopback while trusting only the authority made for it. The echo
 * path answers with JSON listing the method, URL, body and headers it received, keyed by
 * lower-case header name. Each parameterised suite names its instances after the case's `name`
 * field.
 */
#include "connectors/net/https.hpp"
#include "https_test_server.hpp"

#include <gtest/gtest.h>

namespace tallyhour::test {
namespace {

using connectors::Failure;
using connectors::HttpsRequest;
using connectors::HttpsResponse;
using connectors::NetworkAccess;
using namespace std::chrono_literals;

// Only the URL is set; the other fields keep HttpsRequest's defaults, which the first test shows
// go out as a GET with no body.
HttpsRequest fetchOf(const std::string& path)
{
  HttpsRequest request;
  request.url = std::string("https://") + testApiHost + path;
  return request;
}

// The failure, or nothing when the exchange succeeded.
std::optional<Failure> fetchFailure(const HttpsRequest& request, const NetworkAccess& network)
{
  const auto response = connectors::httpsFetch(request, network);
  // Folding the result into an optional lets a test compare it with one Failure in a single
  // EXPECT_EQ.
  return response ? std::nullopt : std::optional(response.error());
}

// server_ is a member, so each test gets a fresh server process and certificate set, and the
// process is killed when the test ends.
class HttpsFetch : public ::testing::Test {
protected:
  HttpsServer server_;
};

// ---- Exchanges that succeed ---------------------------------------------------------------------

TEST_F(HttpsFetch, GetReturnsStatusHeadersAndBody)
{
  HttpsRequest request = fetchOf("/echo?q=1");
  request.headers = {{"X-Request", " one "}, {"User-Agent", "Tallyhour"}};
  const auto response = connectors::httpsFetch(request, server_.network());
  ASSERT_TRUE(response) << response.error().code;
  EXPECT_EQ(response->status, 200);
  // Header lookup ignores case: "X-TEST-SERVER" matches whatever case the server used, and an
  // absent header yields nullopt.
  EXPECT_EQ(response->header("Content-Type"), "application/json");
  EXPECT_EQ(response->header("X-TEST-SERVER"), "yes");
  EXPECT_EQ(response->header("Location"), std::nullopt);
  const auto echo = nlohmann::json::parse(response->body);
  EXPECT_EQ(echo["method"], "GET");
  EXPECT_EQ(echo["url"], "/echo?q=1");
  EXPECT_EQ(echo["body"], "");
  // The Host header comes from the URL, not from request.headers.
  EXPECT_EQ(echo["headers"]["host"], testApiHost);
  EXPECT_EQ(echo["headers"]["x-request"], "one");
  EXPECT_EQ(echo["headers"]["user-agent"], "Tallyhour");
  // A request without a body carries no Content-Type of its own.
  EXPECT_FALSE(echo["headers"].contains("content-type"));
}

TEST_F(HttpsFetch, HostNameIsUsedInItsNormalForm)
{
  HttpsRequest request;
  // The resolver from server_.network() answers only the exact lower-case testApiHost, so this
  // succeeds only if the mixed-case name is lower-cased before resolving, and the Host header sent
  // must be lower-cased too.
  request.url = "https://API.TallyHour.test/echo";
  const auto response = connectors::httpsFetch(request, server_.network());
  ASSERT_TRUE(response) << response.error().code;
  EXPECT_EQ(nlohmann::json::parse(response->body)["headers"]["host"], testApiHost);
}

struct SentCase {
  const char* name;
  const char* method;
  const char* body;
  connectors::HttpHeaders headers;
  // The Content-Type the server received; null when none.
  const char* contentType;
};

// Combines the server fixture with a SentCase parameter.
class SendsBody : public HttpsFetch, public ::testing::WithParamInterface<SentCase> {};

TEST_P(SendsBody, ServerReceivesMethodBodyAndOnlyTheGivenContentType)
{
  HttpsRequest request = fetchOf("/echo");
  request.method = GetParam().method;
  request.body = GetParam().body;
  request.headers = GetParam().headers;
  const auto response = connectors::httpsFetch(request, server_.network());
  ASSERT_TRUE(response) << response.error().code;
  EXPECT_EQ(response->status, 200);
  const auto echo = nlohmann::json::parse(response->body);
  EXPECT_EQ(echo["method"], GetParam().method);
  EXPECT_EQ(echo["body"], GetParam().body);
  // Content-Length counts bytes, not characters: in JsonPost the "ä" takes two UTF-8 bytes, so
  // {"a":"ä"} gives "10", and the empty bodies still send "0".
  EXPECT_EQ(echo["headers"]["content-length"], std::to_string(std::string_view(GetParam().body).size()));
  EXPECT_FALSE(echo["headers"].contains("expect"));
  if (GetParam().contentType)
    EXPECT_EQ(echo["headers"]["content-type"], GetParam().contentType);
  else
    EXPECT_FALSE(echo["headers"].contains("content-type"));
}

// Covers a labelled and an unlabelled POST, empty POST and PUT bodies, and a method outside the
// common set.
INSTANTIATE_TEST_SUITE_P(Methods, SendsBody,
                         ::testing::Values(SentCase{"JsonPost",
                                                    "POST",
                                                    R"({"a":"ä"})",
                                                    {{"Content-Type", "application/json"}},
                                                    "application/json"},
                                           SentCase{"UnlabelledPost", "POST", "plain", {}, nullptr},
                                           SentCase{"EmptyPost", "POST", "", {}, nullptr},
                                           SentCase{"EmptyPut", "PUT", "", {}, nullptr},
                                           SentCase{"OtherMethod",
                                                    "PROPFIND",
                                                    "<propfind/>",
                                                    {{"Content-Type", "application/xml"}},
                                                    "application/xml"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Large enough that a client would otherwise wait for a 100 Continue first.
TEST_F(HttpsFetch, LargeBodyIsSentWithoutWaitingForContinue)
{
  HttpsRequest request = fetchOf("/echo");
  request.method = "POST";
  // 2 << 20 is 2,097,152 bytes; the longer timeout keeps the transfer itself from ending the
  // exchange.
  request.body = std::string(2 << 20, 'b');
  request.timeout = 20s;
  const auto response = connectors::httpsFetch(request, server_.network());
  ASSERT_TRUE(response) << response.error().code;
  const auto echo = nlohmann::json::parse(response->body);
  EXPECT_EQ(echo["body"].get<std::string>().size(), request.body.size());
  EXPECT_FALSE(echo["headers"].contains("expect"));
}

TEST_F(HttpsFetch, RedirectIsReturnedAsItIs)
{
  const auto response = connectors::httpsFetch(fetchOf("/redirect"), server_.network());
  ASSERT_TRUE(response) << response.error().code;
  EXPECT_EQ(response->status, 302);
  // The 302 is handed back with its Location rather than followed.
  EXPECT_EQ(response->header("location"), "https://other.tallyhour.test/landing");
  EXPECT_EQ(response->body, "moved");
}

TEST_F(HttpsFetch, TextBodyHasInvalidSequencesReplaced)
{
  HttpsRequest request = fetchOf("/invalid-utf8");
  const auto bytes = connectors::httpsFetch(request, server_.network());
  ASSERT_TRUE(bytes) << bytes.error().code;
  // The literal is split so that 'b' is not read as part of the \xFF hex escape.
  EXPECT_EQ(bytes->body, "a\xFF"
                         "b\xC3(\xC3\xBC\xE2\x82");
  // With textBody set, each invalid sequence becomes U+FFFD: the lone \xFF, the \xC3 followed by
  // '(', and two replacements for the truncated \xE2\x82 at the end, while the valid \xC3\xBC
  // stays as ü.
  request.textBody = true;
  const auto text = connectors::httpsFetch(request, server_.network());
  ASSERT_TRUE(text) << text.error().code;
  EXPECT_EQ(text->body, "a\uFFFDb\uFFFD(ü\uFFFD\uFFFD");
}

// ---- Requests refused before any connection -----------------------------------------------------

struct RefusedFetchCase {
  const char* name;
  void (*change)(HttpsRequest&);
  Failure expected;
};

// This suite does not derive from HttpsFetch, so no server is started; none of its requests should
// get that far.
class RefusedFetch : public ::testing::TestWithParam<RefusedFetchCase> {};

TEST_P(RefusedFetch, FailsWithoutResolvingTheHost)
{
  HttpsRequest request = fetchOf("/echo");
  GetParam().change(request);
  // Resolving at all fails the test, which proves the refusal comes before any lookup.
  NetworkAccess unreachable;
  unreachable.resolve = [](const std::string&,
                           std::uint16_t) -> std::optional<std::vector<connectors::Endpoint>> {
    ADD_FAILURE() << "resolved although the request was refused";
    return std::nullopt;
  };
  const auto response = connectors::httpsFetch(request, unreachable);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), GetParam().expected);
}

// Each Failure holds a code and the name of the offending field.
const Failure badUrl{"invalidTarget", "url"};
const Failure badHeaders{"invalidRequest", "headers"};

// Only https URLs with a DNS name of two or more labels pass: IP literals, single labels, a
// trailing dot and user credentials are all refused, as are a lower-case method, a HEAD with a
// body, and malformed or reserved headers.
INSTANTIATE_TEST_SUITE_P(
    Checks, RefusedFetch,
    ::testing::Values(
        RefusedFetchCase{"PlainHttp", [](HttpsRequest& r) { r.url = "http://api.tallyhour.test/echo"; },
                         badUrl},
        RefusedFetchCase{"OtherScheme", [](HttpsRequest& r) { r.url = "ftp://api.tallyhour.test/echo"; },
                         badUrl},
        RefusedFetchCase{"NoUrl", [](HttpsRequest& r) { r.url = "api.tallyhour.test/echo"; }, badUrl},
        RefusedFetchCase{"IpAddress", [](HttpsRequest& r) { r.url = "https://127.0.0.1/echo"; }, badUrl},
        RefusedFetchCase{"Ipv6Address", [](HttpsRequest& r) { r.url = "https://[::1]/echo"; }, badUrl},
        RefusedFetchCase{"SingleLabel", [](HttpsRequest& r) { r.url = "https://localhost/echo"; }, badUrl},
        RefusedFetchCase{"TrailingDot", [](HttpsRequest& r) { r.url = "https://api.tallyhour.test./echo"; },
                         badUrl},
        RefusedFetchCase{"Credentials", [](HttpsRequest& r) { r.url = "https://me:pw@api.tallyhour.test/"; },
                         badUrl},
        RefusedFetchCase{
            "LowerCaseMethod", [](HttpsRequest& r) { r.method = "get"; }, {"invalidRequest", "method"}},
        RefusedFetchCase{"HeadWithBody",
                         [](HttpsRequest& r) {
                           r.method = "HEAD";
                           r.body = "x";
                         },
                         {"invalidRequest", "body"}},
        RefusedFetchCase{"HeaderLineBreak",
                         [](HttpsRequest& r) {
                           // The CR LF would otherwise start a second header line, X-B.
                           r.headers = {{"X-A", "1\r\nX-B: 2"}};
                         },
                         badHeaders},
        RefusedFetchCase{"HeaderNameSpace",
                         [](HttpsRequest& r) {
                           r.headers = {{"X A", "1"}};
                         },
                         badHeaders},
        RefusedFetchCase{"HostHeader",
                         [](HttpsRequest& r) {
                           // Host is refused even though it differs only in case, so the URL alone
                           // decides it.
                           r.headers = {{"host", "evil.example"}};
                         },
                         badHeaders},
        RefusedFetchCase{"FramingHeader",
                         [](HttpsRequest& r) {
                           // Content-Length is computed from the body (see the SendsBody test), so
                           // a caller's value is refused.
                           r.headers = {{"Content-Length", "3"}};
                         },
                         badHeaders}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Failures on the way ------------------------------------------------------------------------

TEST(HttpsUnreachable, UnknownNameAndRefusedConnectionHaveTheirOwnErrors)
{
  NetworkAccess network;
  network.resolve = [](const std::string&,
                       std::uint16_t) -> std::optional<std::vector<connectors::Endpoint>> {
    // No addresses at all is reported as hostNotFound.
    return std::nullopt;
  };
  EXPECT_EQ(fetchFailure(fetchOf("/"), network), Failure{"hostNotFound"});
  network.resolve = [](const std::string&,
                       std::uint16_t) -> std::optional<std::vector<connectors::Endpoint>> {
    // Port 0 makes loopbackEndpoint return a port nothing listens on, so the connection is
    // refused.
    return std::vector{loopbackEndpoint(0)};
  };
  EXPECT_EQ(fetchFailure(fetchOf("/"), network), Failure{"connectFailed"});
}

TEST_F(HttpsFetch, TimeLimitsEndTheExchange)
{
  // A server that accepts the connection but never answers the TLS handshake.
  NetworkAccess silent = loopbackNetwork(testApiHost, server_.silentPort(), server_.authorityPem());
  HttpsRequest handshake = fetchOf("/echo");
  // The silent port completes TCP but never answers the handshake, so only connectTimeout can end
  // this exchange.
  handshake.connectTimeout = 300ms;
  EXPECT_EQ(fetchFailure(handshake, silent), Failure{"timeout"});

  // One that takes a minute to answer; no time at all is the shortest limit, not none.
  for (const auto limit : {300ms, 0ms}) {
    HttpsRequest slow = fetchOf("/slow");
    slow.timeout = limit;
    // limit.count() tells the two iterations apart when one fails.
    EXPECT_EQ(fetchFailure(slow, server_.network()), Failure{"timeout"}) << limit.count();
  }
}

struct SizeCase {
  const char* name;
  const char* path;
  bool accepted;
};

class SizeLimit : public HttpsFetch, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeLimit, BodyOverTheLimitIsAbandoned)
{
  HttpsRequest request = fetchOf(GetParam().path);
  // 64 * 1024 is 65,536 bytes; AtTheLimit's 65,536 bytes are accepted and OneByteOver's 65,537 are
  // not, so the limit is inclusive.
  request.maxBodyBytes = 64 * 1024;
  // Far longer than the tests take: an endless answer read to its end would end in a time-out.
  request.timeout = 20s;
  const auto response = connectors::httpsFetch(request, server_.network());
  if (GetParam().accepted) {
    ASSERT_TRUE(response) << response.error().code;
    // An accepted body is exactly the limit's count of 'x' characters.
    EXPECT_EQ(response->body, std::string(request.maxBodyBytes, 'x'));
  } else {
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), Failure{"tooLarge"});
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, SizeLimit,
                         ::testing::Values(SizeCase{"AtTheLimit", "/size?bytes=65536", true},
                                           SizeCase{"DeclaredAtTheLimit", "/size?bytes=65536&declare", true},
                                           SizeCase{"OneByteOver", "/size?bytes=65537", false},
                                           SizeCase{"DeclaredOver", "/size?bytes=1048576&declare", false},
                                           SizeCase{"Endless", "/endless", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UntrustedCase {
  const char* name;
  // The host asked for; the server's certificate names api.tallyhour.test.
  const char* host;
  // Which anchors are trusted: the test's own authority, a second authority made afresh, or an
  // emptied trustAnchorsPem.
  enum { testAuthority, otherAuthority, systemStore } anchors;
};

class Untrusted : public HttpsFetch, public ::testing::WithParamInterface<UntrustedCase> {};

TEST_P(Untrusted, CertificateIsRefused)
{
  // The resolver maps the requested host to the test server, so OtherName reaches it and can fail
  // only on the certificate's name.
  NetworkAccess network = server_.network(GetParam().host);
  if (GetParam().anchors == UntrustedCase::otherAuthority)
    network.trustAnchorsPem = makeCertificates(testApiHost).authorityPem;
  else if (GetParam().anchors == UntrustedCase::systemStore)
    network.trustAnchorsPem.clear();
  HttpsRequest request;
  request.url = std::string("https://") + GetParam().host + "/echo";
  const auto response = connectors::httpsFetch(request, network);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), Failure{"tlsFailed"});
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, Untrusted,
    ::testing::Values(UntrustedCase{"OtherAuthority", testApiHost, UntrustedCase::otherAuthority},
                      UntrustedCase{"SystemStore", testApiHost, UntrustedCase::systemStore},
                      UntrustedCase{"OtherName", "www.tallyhour.test", UntrustedCase::testAuthority}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallyhour::test
