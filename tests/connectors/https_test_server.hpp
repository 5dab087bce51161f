#pragma once

// The HTTPS test server (https_server/server.mjs) on the loopback, reached under a test name with a
// certificate issued for it by an authority made for the test.

#include "connectors/net/network_access.hpp"
#include "node_server.hpp"
#include "test_certificates.hpp"
#include "test_environment.hpp"

#include <fstream>
#include <string>

namespace tallyhour::test {

inline constexpr const char* testApiHost = "api.tallyhour.test";

// The test server with a certificate for the test host, issued by an authority made for the test.
class HttpsServer {
public:
  HttpsServer()
      : certificates_(makeCertificates(testApiHost)), server_(TALLYHOUR_HTTPS_SERVER_SCRIPT, prepare())
  {
  }

  int port() const { return server_.started().at("port").get<int>(); }
  int silentPort() const { return server_.started().at("silentPort").get<int>(); }
  const std::string& authorityPem() const { return certificates_.authorityPem; }
  connectors::NetworkAccess network(const std::string& host = testApiHost) const
  {
    return loopbackNetwork(host, port(), authorityPem());
  }

private:
  nlohmann::json prepare()
  {
    std::ofstream(folder_ / "key.pem", std::ios::binary) << certificates_.keyPem;
    std::ofstream(folder_ / "cert.pem", std::ios::binary) << certificates_.certificatePem;
    return {{"key", (folder_ / "key.pem").string()}, {"cert", (folder_ / "cert.pem").string()}};
  }

  testing::TempDir folder_;
  CertificateSet certificates_;
  NodeServer server_;
};

} // namespace tallyhour::test
