#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallyhour::connectors {

struct Endpoint {
  sockaddr_storage address{};
  socklen_t length = 0;
};

// Socket addresses for a host and port, in the order to try them; nullopt when the name does not
// resolve.
using Resolver =
    std::function<std::optional<std::vector<Endpoint>>(const std::string& host, std::uint16_t port)>;

std::optional<std::vector<Endpoint>> systemResolve(const std::string& host, std::uint16_t port);

// How the connectors reach servers. The program always uses the defaults: the system's resolver and
// the system's certificate store. Tests hand in a resolver that points test names at the loopback
// and the certificate authority they made; there is no other way to set either.
struct NetworkAccess {
  Resolver resolve = systemResolve;
  // PEM certificates trusted in place of the system store; empty means the system store.
  std::string trustAnchorsPem;
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(20)};
  std::chrono::milliseconds ioTimeout{std::chrono::seconds(20)};
};

} // namespace tallyhour::connectors
