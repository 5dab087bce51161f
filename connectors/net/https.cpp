/*
 * Performs one HTTPS request with libcurl under fixed rules. httpsFetch checks the URL, method and
 * headers, resolves the host through the NetworkAccess it is given and pins those addresses into
 * the library, then sets the options and runs the transfer. The onBody and onHeader callbacks fill
 * a shared Exchange, which also records when the body or the headers pass their limits; classify
 * turns the library's error code and that flag into a Failure code. Every library object is held
 * by a unique_ptr whose deleter frees it on each return path.
 */
#include "connectors/net/https.hpp"

#include "connectors/net/host_rule.hpp"
#include "connectors/net/sigpipe_block.hpp"
#include "connectors/text.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <memory>

namespace tallyhour::connectors {
namespace {

// Header lines together; each one is bounded by the library already.
constexpr std::size_t maxHeaderBytes = 64 * 1024;

struct FreeEasy {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct FreeUrl {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct FreeList {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, FreeEasy>;
using Url = std::unique_ptr<CURLU, FreeUrl>;
using List = std::unique_ptr<curl_slist, FreeList>;

// The function-local static runs curl_global_init once, on the first call; a failed start is
// remembered and every later call returns false.
bool libraryReady()
{
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Copies one part of the parsed URL and frees the library's string; nullopt when the part is
// absent. With CURLU_DEFAULT_PORT a URL without a port yields the scheme's default, 443 for https.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags = 0)
{
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK)
    return std::nullopt;
  std::string copy(text);
  curl_free(text);
  return copy;
}

struct Target {
  Url url;
  std::string host;
  long port = 0;
};

// An https URL whose host passes the host rule, with the host written in its normal form.
[[nodiscard]] Result<Target> parseTarget(const std::string& text)
{
  Target target{Url(curl_url()), {}, 0};
  if (!target.url || curl_url_set(target.url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return failure("invalidTarget", "url");
  const auto scheme = urlPart(target.url.get(), CURLUPART_SCHEME);
  const auto host = urlPart(target.url.get(), CURLUPART_HOST);
  const auto port = urlPart(target.url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // Credentials travel in headers, never in the address.
  const bool userInfo = urlPart(target.url.get(), CURLUPART_USER).has_value();
  // Only https passes, and a URL with user information, even a user name without a password, is
  // refused.
  if (scheme != "https" || !host || !port || userInfo)
    return failure("invalidTarget", "url");
  // The host goes back into the URL in its normalised form, so the name checked against the
  // certificate and the name pinned later are the same string.
  target.host = normaliseHost(*host);
  if (!isValidHostName(target.host) ||
      curl_url_set(target.url.get(), CURLUPART_HOST, target.host.c_str(), 0) != CURLUE_OK)
    return failure("invalidTarget", "url");
  target.port = std::stol(*port);
  return target;
}

bool isToken(std::string_view text)
{
  static constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           punctuation.find(c) != std::string_view::npos;
  });
}

// The client frames the message and names the host itself.
bool isManagedHeader(std::string_view name)
{
  static constexpr std::array managed{"host", "content-length", "transfer-encoding", "connection"};
  // Compared in lower case, so Content-Length and CONTENT-LENGTH are refused alike.
  return std::ranges::find(managed, toLowerAscii(name)) != managed.end();
}

bool hasHeader(const HttpHeaders& headers, std::string_view name)
{
  // Only the header's name is lowered, so the name passed in must already be lower case.
  return std::ranges::any_of(headers, [&](const auto& header) { return toLowerAscii(header.first) == name; });
}

// The request's header lines.
[[nodiscard]] Result<List> headerList(const HttpsRequest& request, bool sendsBody)
{
  List list;
  const auto append = [&list](const std::string& line) {
    // The list keeps its head; only the first line makes one.
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    // curl_slist_append returns the list's head: a new node on the first call, which the List
    // takes over, and the same head on later calls; null means the append failed.
    if (head != nullptr && !list)
      list.reset(head);
    return head != nullptr;
  };
  for (const auto& [name, value] : request.headers) {
    // A name that is not a token, a managed name, or a value holding CR, LF or NUL refuses the
    // whole request, so no value can start a header line of its own.
    if (!isToken(name) || isManagedHeader(name) ||
        value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return failure("invalidRequest", "headers");
    // The library drops a header given as "Name:"; "Name;" sends it empty.
    const std::string_view content = trim(value);
    // A value of spaces trims to nothing and is sent as "X-Empty;", while " abc " is sent as
    // "X-Empty: abc".
    if (!append(content.empty() ? name + ";" : name + ": " + std::string(content)))
      return failure("networkFailed");
  }
  // Without these, the library would label a body as a form and hold it back for a 100 Continue.
  if (sendsBody && !hasHeader(request.headers, "content-type") && !append("Content-Type:"))
    return failure("networkFailed");
  // A caller's own Expect header is left as given; only when there is none does the empty one go
  // in.
  if (!hasHeader(request.headers, "expect") && !append("Expect:"))
    return failure("networkFailed");
  return list;
}

// The addresses the resolver gave, for the library to use in place of its own look-up.
struct Pinned {
  // "host:port:address,address"; every address shares the first one's port.
  std::string entry;
  // The first endpoint's port, which the caller compares with the URL's port to decide on a
  // connect-to entry.
  std::uint16_t port = 0;
};

// Builds the library's resolve entry from the endpoints in order. The first IPv4 or IPv6 endpoint
// fixes the port; a later one on another port, or of another family, is skipped. For host h with
// IPv4 address A and IPv6 address B, both on port 8443, the entry is "h:8443:A,[B]"; with no
// usable endpoint the result is nullopt.
std::optional<Pinned> pinnedAddresses(const std::string& host, const std::vector<Endpoint>& endpoints)
{
  std::uint16_t port = 0;
  std::string addresses;
  for (const auto& endpoint : endpoints) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    std::uint16_t endpointPort = 0;
    if (endpoint.address.ss_family == AF_INET) {
      const auto* address = reinterpret_cast<const sockaddr_in*>(&endpoint.address);
      inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size());
      endpointPort = ntohs(address->sin_port);
    } else if (endpoint.address.ss_family == AF_INET6) {
      const auto* address = reinterpret_cast<const sockaddr_in6*>(&endpoint.address);
      inet_ntop(AF_INET6, &address->sin6_addr, text.data(), text.size());
      endpointPort = ntohs(address->sin6_port);
    } else {
      continue;
    }
    if (addresses.empty())
      port = endpointPort;
    else if (endpointPort != port)
      continue;
    const bool v6 = endpoint.address.ss_family == AF_INET6;
    addresses += (addresses.empty() ? "" : ",") + std::string(v6 ? "[" : "") + text.data() + (v6 ? "]" : "");
  }
  if (addresses.empty())
    return std::nullopt;
  return Pinned{host + ":" + std::to_string(port) + ":" + addresses, port};
}

// A list of one line, or a null List when the append fails, which the caller checks.
List oneLine(const std::string& line)
{
  return List(curl_slist_append(nullptr, line.c_str()));
}

// Shared by both callbacks during the transfer; it lives on httpsFetch's stack, which outlasts
// curl_easy_perform.
struct Exchange {
  std::size_t maxBodyBytes;
  HttpsResponse response = {};
  std::size_t headerBytes = 0;
  // Set by either callback when it aborts, so classify reports tooLarge and not the library's
  // write error.
  bool tooLarge = false;
};

std::size_t onBody(char* data, std::size_t, std::size_t size, void* user)
{
  auto& exchange = *static_cast<Exchange*>(user);
  // Written as a comparison with the room left so the sum cannot overflow; body.size() never
  // exceeds the limit, so the subtraction stays positive. With a limit of 10 and 8 kept, a chunk
  // of 2 is taken and one of 3 aborts.
  if (size > exchange.maxBodyBytes - exchange.response.body.size()) {
    exchange.tooLarge = true;
    // Returning fewer bytes than given makes the library end the transfer with a write error.
    return 0; // aborts the transfer
  }
  exchange.response.body.append(data, size);
  return size;
}

std::size_t onHeader(char* data, std::size_t, std::size_t size, void* user)
{
  auto& exchange = *static_cast<Exchange*>(user);
  // The count covers every answer, interim ones included, and is never reset.
  exchange.headerBytes += size;
  if (exchange.headerBytes > maxHeaderBytes) {
    exchange.tooLarge = true;
    return 0;
  }
  const std::string_view line(data, size);
  // A status line starts a new answer: interim ones (100 Continue) leave nothing behind.
  if (line.starts_with("HTTP/")) {
    exchange.response.headers.clear();
    return size;
  }
  // A line without a colon, such as the blank one ending the headers, adds nothing. Names are
  // lower-cased so header() finds them in any case; repeated names are all kept, in order.
  const auto colon = line.find(':');
  if (colon != std::string_view::npos)
    exchange.response.headers.emplace_back(toLowerAscii(trim(line.substr(0, colon))),
                                           std::string(trim(line.substr(colon + 1))));
  return size;
}

Failure classify(CURLcode code, bool tooLarge)
{
  // The flag comes first: an abort from a callback carries the library's write error, which would
  // otherwise fall through to networkFailed.
  if (tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    return {"tooLarge"};
  switch (code) {
  case CURLE_OPERATION_TIMEDOUT:
    return {"timeout"};
  case CURLE_COULDNT_RESOLVE_HOST:
    return {"hostNotFound"};
  case CURLE_COULDNT_CONNECT:
    return {"connectFailed"};
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_INVALIDCERTSTATUS:
  case CURLE_SSL_ENGINE_INITFAILED:
  case CURLE_USE_SSL_FAILED:
    return {"tlsFailed"};
  default:
    return {"networkFailed"};
  }
}

// Gathers setopt results so all options are checked once, after the last is set.
class Options {
public:
  explicit Options(CURL* handle) : handle_(handle) {}
  template <class T> void set(CURLoption option, T value)
  {
    // The call stands before the && so every option is still set after an earlier one has failed.
    ok_ = curl_easy_setopt(handle_, option, value) == CURLE_OK && ok_;
  }
  bool ok() const { return ok_; }

private:
  CURL* handle_;
  bool ok_ = true;
};

bool isMethod(std::string_view method)
{
  // One to twenty upper-case ASCII letters; the name is sent as given.
  return !method.empty() && method.size() <= 20 &&
         std::ranges::all_of(method, [](char c) { return c >= 'A' && c <= 'Z'; });
}

} // namespace

std::optional<std::string_view> HttpsResponse::header(std::string_view name) const
{
  const std::string wanted = toLowerAscii(name);
  // onHeader stores names in lower case, so the look-up ignores case; of repeated headers the
  // first is returned.
  const auto found = std::ranges::find(headers, wanted, &HttpHeaders::value_type::first);
  if (found == headers.end())
    return std::nullopt;
  return found->second;
}

[[nodiscard]] Result<HttpsResponse> httpsFetch(const HttpsRequest& request, const NetworkAccess& network)
{
  auto target = parseTarget(request.url);
  if (!target)
    return std::unexpected(target.error());
  if (!isMethod(request.method))
    return failure("invalidRequest", "method");
  const bool head = request.method == "HEAD";
  if (head && !request.body.empty())
    return failure("invalidRequest", "body");
  // A body goes out for every method but HEAD, and for GET only when one is given; DELETE with an
  // empty body still sends a body of length zero.
  const bool sendsBody = !head && (request.method != "GET" || !request.body.empty());
  auto headers = headerList(request, sendsBody);
  if (!headers)
    return std::unexpected(headers.error());

  const auto endpoints = network.resolve(target->host, static_cast<std::uint16_t>(target->port));
  // A failed look-up and a list with no usable address both end as hostNotFound.
  const auto pinned = endpoints ? pinnedAddresses(target->host, *endpoints) : std::nullopt;
  if (!pinned)
    return failure("hostNotFound");
  const bool otherPort = pinned->port != target->port;
  // The connect-to line leaves its host empty, so only the port changes while the URL's host still
  // names the server for the certificate check.
  const List resolve = oneLine(pinned->entry);
  // The resolver may answer with another port (a test server's); connect there under the same name.
  const List connectTo =
      otherPort
          ? oneLine(target->host + ":" + std::to_string(target->port) + "::" + std::to_string(pinned->port))
          : nullptr;

  if (!libraryReady())
    return failure("tlsFailed");
  const Easy handle(curl_easy_init());
  // A null handle or a list whose allocation failed.
  if (!handle || !resolve || (otherPort && !connectTo))
    return failure("networkFailed");
  Exchange exchange{request.maxBodyBytes};
  Options options(handle.get());
  // Only https is allowed and redirects are not followed; an empty proxy string turns proxies off,
  // those named in the environment included, and NOSIGNAL keeps the library from using signals for
  // time-outs.
  options.set(CURLOPT_CURLU, target->url.get());
  options.set(CURLOPT_PROTOCOLS_STR, "https");
  options.set(CURLOPT_FOLLOWLOCATION, 0L);
  options.set(CURLOPT_PROXY, "");
  options.set(CURLOPT_NOSIGNAL, 1L);
  options.set(CURLOPT_RESOLVE, resolve.get());
  // When the ports match connectTo is null, which sets no connect-to list.
  options.set(CURLOPT_CONNECT_TO, connectTo.get());
  // TLS 1.2 or later, with the peer's certificate and its host name both verified.
  options.set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  options.set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.set(CURLOPT_SSL_VERIFYHOST, 2L);
  // PEM anchors, when given, are copied by the library and take the place of its default file; the
  // certificate folder is cleared, so only these anchors are used.
  if (!network.trustAnchorsPem.empty()) {
    curl_blob anchors{const_cast<char*>(network.trustAnchorsPem.data()), network.trustAnchorsPem.size(),
                      CURL_BLOB_COPY};
    options.set(CURLOPT_CAINFO_BLOB, &anchors);
    options.set(CURLOPT_CAPATH, static_cast<char*>(nullptr));
  }
  // Zero would mean no limit to the library.
  options.set(CURLOPT_CONNECTTIMEOUT_MS,
              std::max<long>(1, static_cast<long>(request.connectTimeout.count())));
  options.set(CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(request.timeout.count())));
  // The library refuses an announced size above the limit with CURLE_FILESIZE_EXCEEDED, which
  // classify maps to tooLarge; onBody catches bodies without an announced size.
  options.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
  if (head) {
    options.set(CURLOPT_NOBODY, 1L);
  } else if (sendsBody) {
    // The explicit size lets a body holding NUL bytes go out whole. The library keeps only the
    // pointer, so request.body must last until the transfer ends, which it does here.
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    options.set(CURLOPT_POSTFIELDS, request.body.data());
    // POSTFIELDS makes a POST; any other method, such as PUT, keeps the body but replaces the
    // method name.
    if (request.method != "POST")
      options.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // The header list is owned by the local result and lives until the function returns, after the
  // transfer.
  options.set(CURLOPT_HTTPHEADER, headers->get());
  options.set(CURLOPT_WRITEFUNCTION, onBody);
  options.set(CURLOPT_WRITEDATA, &exchange);
  options.set(CURLOPT_HEADERFUNCTION, onHeader);
  options.set(CURLOPT_HEADERDATA, &exchange);
  if (!options.ok())
    return failure("networkFailed");

  const SigpipeBlock sigpipe;
  const CURLcode performed = curl_easy_perform(handle.get());
  if (performed != CURLE_OK)
    return std::unexpected(classify(performed, exchange.tooLarge));
  long status = 0;
  // Redirects are not followed, so the status is that of the last answer received, never an
  // interim one.
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  exchange.response.status = static_cast<int>(status);
  // Only when the caller asks for text is the body made valid UTF-8; otherwise the bytes come back
  // as received.
  if (request.textBody)
    exchange.response.body = toValidUtf8(exchange.response.body);
  return std::move(exchange.response);
}

} // namespace tallyhour::connectors
