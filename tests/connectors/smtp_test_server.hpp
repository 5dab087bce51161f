#pragma once

// The npm `smtp-server` package run as a real SMTP server on the loopback, with a certificate made
// for the test, and the network settings that reach it under its test name.

#include "node_server.hpp"
#include "test_certificates.hpp"
#include "test_environment.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tallyhour::test {

inline constexpr const char* testMailHost = "mail.tallyhour.test";
inline constexpr const char* testUser = "max@example.org";
inline constexpr const char* testPassword = "s3cret pass";

struct SmtpServerSettings {
  bool implicitTls = false;
  bool hideStartTls = false;
  std::vector<std::string> authMethods = {"PLAIN", "LOGIN"};
  std::vector<std::string> rejectRecipients = {};
  bool dropAfterData = false;
  // The name the server's certificate is issued for.
  std::string certificateName = testMailHost;
};

// What the server recorded about one message.
struct Received {
  std::string message;
  nlohmann::json envelope;
};

class SmtpTestServer {
public:
  explicit SmtpTestServer(const SmtpServerSettings& settings);
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  // Resolves the test host name (any letter case) to the server, trusts only the test's authority.
  connectors::NetworkAccess network() const;
  std::optional<Received> message(int number) const;
  // Sign-in attempts the server saw.
  std::vector<nlohmann::json> authAttempts() const;

private:
  // Writes the certificate files and gives the arguments of the server script.
  static nlohmann::json prepare(const SmtpServerSettings& settings, const testing::TempDir& folder,
                                const CertificateSet& certificates);

  testing::TempDir folder_;
  CertificateSet certificates_;
  NodeServer server_;
};

} // namespace tallyhour::test
