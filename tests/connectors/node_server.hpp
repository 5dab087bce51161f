#pragma once

// A test server written for Node, run as a child process on the loopback, and the network settings
// that reach it under a test name.

#include "connectors/net/network_access.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>

namespace tallyhour::test {

// An address on the loopback; port 0 gives one that nothing listens on.
connectors::Endpoint loopbackEndpoint(int port);

// Resolves `host` (and no other name) to the loopback at `port`; trusts only `authorityPem`.
connectors::NetworkAccess loopbackNetwork(const std::string& host, int port, const std::string& authorityPem);

// Starts `script` with its settings as one JSON argument and waits for the first line it prints, a
// JSON object that says where it listens. Killed when it goes out of scope.
class NodeServer {
public:
  NodeServer(const std::string& script, const nlohmann::json& settings);
  ~NodeServer();
  NodeServer(const NodeServer&) = delete;
  NodeServer& operator=(const NodeServer&) = delete;

  const nlohmann::json& started() const { return started_; }

private:
  void stop();

  pid_t pid_ = -1;
  // The write end of the server's input.
  int input_ = -1;
  nlohmann::json started_;
};

} // namespace tallyhour::test
