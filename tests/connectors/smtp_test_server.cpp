/*
 * Runs the Node SMTP test server script with its own temporary folder and freshly made
 * certificates, then reads back what the script wrote there. The constructor makes the certificate
 * set. prepare writes the key and certificate files into the folder and turns the settings into
 * the script's JSON arguments, and NodeServer runs the script with them. network() points the
 * client at the port the running script reports. message() and authAttempts() read the numbered
 * files the script leaves in outDir.
 */
#include "smtp_test_server.hpp"

#include <fstream>
#include <sstream>

namespace tallyhour::test {
namespace {

void writeFile(const std::filesystem::path& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

// Gives nullopt when the file cannot be opened, and the readers below take that to mean nothing
// was recorded under that name.
std::optional<std::string> readFile(const std::filesystem::path& path)
{
  std::ifstream input(path, std::ios::binary);
  if (!input)
    return std::nullopt;
  std::ostringstream text;
  text << input.rdbuf();
  return text.str();
}

} // namespace

nlohmann::json SmtpTestServer::prepare(const SmtpServerSettings& settings, const testing::TempDir& folder,
                                       const CertificateSet& certificates)
{
  writeFile(folder / "key.pem", certificates.keyPem);
  writeFile(folder / "cert.pem", certificates.certificatePem);
  return {{"implicitTls", settings.implicitTls},
          {"hideStartTls", settings.hideStartTls},
          {"authMethods", settings.authMethods},
          {"rejectRecipients", settings.rejectRecipients},
          {"dropAfterData", settings.dropAfterData},
          {"username", testUser},
          {"password", testPassword},
          {"key", (folder / "key.pem").string()},
          {"cert", (folder / "cert.pem").string()},
          {"outDir", folder.path().string()}};
}

// Members are built in declaration order: folder_, then certificates_, then server_. So the folder
// and certificates exist before prepare runs inside server_'s initialiser, and reordering the
// members in the class would hand prepare unbuilt objects.
SmtpTestServer::SmtpTestServer(const SmtpServerSettings& settings)
    : certificates_(makeCertificates(settings.certificateName)),
      server_(TALLYHOUR_SMTP_SERVER_SCRIPT, prepare(settings, folder_, certificates_))
{
}

connectors::NetworkAccess SmtpTestServer::network() const
{
  return loopbackNetwork(testMailHost, server_.started().at("port").get<int>(), certificates_.authorityPem);
}

std::optional<Received> SmtpTestServer::message(int number) const
{
  // Message N counts only once both N.eml and its envelope N.json exist; a malformed envelope
  // makes parse throw.
  auto message = readFile(folder_ / (std::to_string(number) + ".eml"));
  auto envelope = readFile(folder_ / (std::to_string(number) + ".json"));
  if (!message || !envelope)
    return std::nullopt;
  return Received{*message, nlohmann::json::parse(*envelope)};
}

std::vector<nlohmann::json> SmtpTestServer::authAttempts() const
{
  std::vector<nlohmann::json> attempts;
  // Reads auth-1.json, auth-2.json and so on, stopping at the first missing number, so a gap hides
  // every later attempt.
  for (int number = 1;; ++number) {
    auto attempt = readFile(folder_ / ("auth-" + std::to_string(number) + ".json"));
    if (!attempt)
      return attempts;
    attempts.push_back(nlohmann::json::parse(*attempt));
  }
}

} // namespace tallyhour::test
