#pragma once

#include "connectors/error.hpp"
#include "connectors/net/network_access.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyhour::connectors {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpsRequest {
  // An upper-case token such as GET, POST or PROPFIND.
  std::string method = "GET";
  // An https:// URL whose host passes the host rule.
  std::string url;
  HttpHeaders headers = {};
  // Sent when not empty.
  std::string body = {};
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
  // The whole exchange, from the first connection attempt to the last byte of the answer.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // The most body bytes accepted; a longer answer is abandoned as it arrives.
  std::size_t maxBodyBytes = std::size_t{8} << 20;
  // The body decoded as UTF-8, invalid sequences replaced by U+FFFD; otherwise its bytes as sent.
  bool textBody = false;
};

struct HttpsResponse {
  int status = 0;
  // In the order received; names in ASCII lower case, values without surrounding white space.
  HttpHeaders headers;
  std::string body;

  // The first header of that name (any letter case).
  std::optional<std::string_view> header(std::string_view name) const;
};

// One HTTPS exchange. Redirects are not followed: a 3xx comes back like any other answer, with its
// Location header. The host is resolved through `network` and the server's certificate verified
// against its trust anchors; the time limits and the size limit are the request's own. Failures:
// `invalidTarget` (field `url`: not https, or a host the host rule refuses), `invalidRequest`
// (field `method` or `headers`), `hostNotFound`, `connectFailed`, `tlsFailed`, `timeout` (connecting
// or the whole exchange), `tooLarge` and `networkFailed` (the connection broke or the answer was not
// HTTP). Blocks until the answer is complete or a limit is hit.
[[nodiscard]] Result<HttpsResponse> httpsFetch(const HttpsRequest& request,
                                               const NetworkAccess& network = {});

} // namespace tallyhour::connectors
