#include "smtp_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tallyhour::test {
namespace {

void writeFile(const std::filesystem::path& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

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

connectors::Endpoint loopbackEndpoint(int port)
{
  connectors::Endpoint endpoint;
  auto* address = reinterpret_cast<sockaddr_in*>(&endpoint.address);
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  endpoint.length = sizeof(sockaddr_in);
  if (port > 0) {
    address->sin_port = htons(static_cast<std::uint16_t>(port));
    return endpoint;
  }
  // Bound, then closed again: connecting there is refused.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  ::bind(probe, reinterpret_cast<sockaddr*>(address), endpoint.length);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(address), &endpoint.length);
  ::close(probe);
  return endpoint;
}

SmtpTestServer::SmtpTestServer(const SmtpServerSettings& settings)
    : certificates_(makeCertificates(settings.certificateName))
{
  writeFile(folder_ / "key.pem", certificates_.keyPem);
  writeFile(folder_ / "cert.pem", certificates_.certificatePem);
  const nlohmann::json arguments{{"implicitTls", settings.implicitTls},
                                 {"hideStartTls", settings.hideStartTls},
                                 {"authMethods", settings.authMethods},
                                 {"rejectRecipients", settings.rejectRecipients},
                                 {"dropAfterData", settings.dropAfterData},
                                 {"username", testUser},
                                 {"password", testPassword},
                                 {"key", (folder_ / "key.pem").string()},
                                 {"cert", (folder_ / "cert.pem").string()},
                                 {"outDir", folder_.path().string()}};
  int output[2];
  if (::pipe(output) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const std::string script = TALLYHOUR_SMTP_SERVER_SCRIPT;
  const std::string json = arguments.dump();
  std::vector<char*> argv{const_cast<char*>(TALLYHOUR_NODE), const_cast<char*>(script.c_str()),
                          const_cast<char*>(json.c_str()), nullptr};
  const int spawned = posix_spawn(&pid_, TALLYHOUR_NODE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  if (spawned != 0) {
    ::close(output[0]);
    throw std::runtime_error("node could not be started");
  }
  std::string line;
  char c;
  while (::read(output[0], &c, 1) == 1 && c != '\n')
    line.push_back(c);
  ::close(output[0]);
  if (line.empty())
    throw std::runtime_error("the SMTP test server did not start");
  port_ = nlohmann::json::parse(line).at("port").get<int>();
}

SmtpTestServer::~SmtpTestServer()
{
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

connectors::NetworkAccess SmtpTestServer::network() const
{
  connectors::NetworkAccess network;
  // The requested port is one the host rule allows; the server listens where the system put it.
  network.resolve = [port = port_](const std::string& host,
                                   std::uint16_t) -> std::optional<std::vector<connectors::Endpoint>> {
    if (host != testMailHost)
      return std::nullopt;
    return std::vector{loopbackEndpoint(port)};
  };
  network.trustAnchorsPem = certificates_.authorityPem;
  return network;
}

std::optional<Received> SmtpTestServer::message(int number) const
{
  auto message = readFile(folder_ / (std::to_string(number) + ".eml"));
  auto envelope = readFile(folder_ / (std::to_string(number) + ".json"));
  if (!message || !envelope)
    return std::nullopt;
  return Received{*message, nlohmann::json::parse(*envelope)};
}

std::vector<nlohmann::json> SmtpTestServer::authAttempts() const
{
  std::vector<nlohmann::json> attempts;
  for (int number = 1;; ++number) {
    auto attempt = readFile(folder_ / ("auth-" + std::to_string(number) + ".json"));
    if (!attempt)
      return attempts;
    attempts.push_back(nlohmann::json::parse(*attempt));
  }
}

} // namespace tallyhour::test
