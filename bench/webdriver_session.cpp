/*
 * Drives WebKitWebDriver over its HTTP interface on loopback. start picks a free port, spawns the
 * driver on it and polls /status until it answers. It then creates a session that launches the
 * program with --automation, and it sets the script timeout. Every later call goes through
 * request: request builds one HTTP/1.1 request with Connection: close, sends it with roundTrip,
 * strips headers and chunking with bodyOf and unwraps the reply's "value" member. The destructor
 * deletes the session, then terminates and reaps the driver; a moved-from object holds driver 0
 * and does nothing.
 */
#include "bench/webdriver_session.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace tallyhour::bench {

namespace {

// How long start keeps polling /status before it gives up on the driver.
constexpr auto driverStartLimit = std::chrono::seconds(20);
// Sent to the session as its script timeout, in milliseconds, so runAsync fails after a minute
// instead of waiting forever.
constexpr int scriptLimitMs = 60'000;

// Binding to port 0 lets the kernel pick an unused loopback port, which getsockname then reports.
// Returns 0 when either call fails, and start treats 0 as a failure.
int freePort()
{
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(probe);
  return port;
}

// The body of an HTTP/1.1 answer, with chunked transfer undone.
std::string bodyOf(const std::string& answer)
{
  // The headers end at the first empty line. Without one, the answer has no body.
  const auto split = answer.find("\r\n\r\n");
  if (split == std::string::npos)
    return {};
  std::string body = answer.substr(split + 4);
  // The body is unchunked only when the headers hold this exact text; otherwise it is returned as
  // received.
  if (answer.substr(0, split).find("Transfer-Encoding: chunked") == std::string::npos)
    return body;
  std::string joined;
  std::size_t at = 0;
  while (at < body.size()) {
    const auto lineEnd = body.find("\r\n", at);
    if (lineEnd == std::string::npos)
      break;
    // Each chunk is a hex size line, the data and CRLF. For example, with "1a\r\n" at 0, lineEnd
    // is 2, size is 26 and the next chunk starts at 2 + 2 + 26 + 2 = 32. A size of 0 marks the
    // last chunk.
    const std::size_t size = std::stoul(body.substr(at, lineEnd - at), nullptr, 16);
    if (size == 0)
      break;
    joined += body.substr(lineEnd + 2, size);
    at = lineEnd + 2 + size + 2;
  }
  return joined;
}

// One request on a connection of its own, closed by the driver after the answer.
std::optional<std::string> roundTrip(int port, const std::string& request)
{
  const int connection = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::optional<std::string> answer;
  // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE, and only a send of the whole
  // request counts.
  if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(connection, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    answer.emplace();
    char buffer[65536];
    // The driver closes the connection after its answer, so reading until recv returns 0 collects
    // the whole answer. The optional is engaged even if nothing arrives.
    for (ssize_t got; (got = recv(connection, buffer, sizeof buffer, 0)) > 0;)
      answer->append(buffer, static_cast<std::size_t>(got));
  }
  close(connection);
  return answer;
}

} // namespace

WebDriverSession::WebDriverSession(pid_t driver, int port, std::string session)
    : driver_(driver), port_(port), session_(std::move(session))
{
}

// std::exchange leaves other.driver_ at 0, so the moved-from object's destructor neither deletes
// the session nor kills the driver.
WebDriverSession::WebDriverSession(WebDriverSession&& other) noexcept
    : driver_(std::exchange(other.driver_, 0)), port_(other.port_), session_(std::move(other.session_))
{
}

WebDriverSession::~WebDriverSession()
{
  if (driver_ == 0)
    return;
  // session_ stays empty until start stores the session id, so a start that failed midway only
  // stops the driver.
  if (!session_.empty())
    request("DELETE", "/session/" + session_, nullptr);
  kill(driver_, SIGTERM);
  waitpid(driver_, nullptr, 0);
}

std::optional<nlohmann::json> WebDriverSession::request(const char* method, const std::string& path,
                                                        const nlohmann::json* body)
{
  const std::string payload = body ? body->dump() : std::string();
  std::string text = std::string(method) + " " + path +
                     " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nConnection: close\r\n";
  if (body)
    text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n";
  text += "\r\n" + payload;
  const auto answer = roundTrip(port_, text);
  if (!answer)
    return std::nullopt;
  // With exceptions turned off, a body that is not JSON gives a discarded value instead of
  // throwing.
  auto parsed = nlohmann::json::parse(bodyOf(*answer), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("value"))
    return std::nullopt;
  // Failures come as a value holding an "error" code.
  if (parsed["value"].is_object() && parsed["value"].contains("error"))
    return std::nullopt;
  return parsed["value"];
}

std::optional<WebDriverSession> WebDriverSession::start(const std::string& binary, std::string& problem)
{
  const int port = freePort();
  const std::string portArgument = "--port=" + std::to_string(port);
  char* argv[] = {const_cast<char*>("WebKitWebDriver"), const_cast<char*>(portArgument.c_str()), nullptr};
  pid_t driver = 0;
  // posix_spawnp looks the driver up on PATH, and the child gets this process's environment.
  if (port == 0 || posix_spawnp(&driver, "WebKitWebDriver", nullptr, nullptr, argv, environ) != 0) {
    problem = "WebKitWebDriver could not be started";
    return std::nullopt;
  }
  WebDriverSession session(driver, port, "");
  const auto deadline = std::chrono::steady_clock::now() + driverStartLimit;
  // request yields nullopt while the driver is not listening yet. The loop also stops when waitpid
  // shows that the driver has exited. Returning from here destroys session, which stops the
  // driver.
  while (!session.request("GET", "/status", nullptr)) {
    if (std::chrono::steady_clock::now() > deadline || waitpid(driver, nullptr, WNOHANG) == driver) {
      problem = "WebKitWebDriver did not answer";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The browserName and the webkitgtk browser options tell the driver to launch `binary` itself
  // with the --automation argument.
  const nlohmann::json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", "tallyhour"},
          {"webkitgtk:browserOptions", {{"binary", binary}, {"args", {"--automation"}}}}}}}}};
  const auto created = session.request("POST", "/session", &capabilities);
  if (!created || !created->contains("sessionId")) {
    problem = "the program did not start under WebKitWebDriver";
    return std::nullopt;
  }
  session.session_ = (*created)["sessionId"].get<std::string>();
  const nlohmann::json timeouts = {{"script", scriptLimitMs}};
  // The result is not checked, so the session is used even if the driver rejects the timeout.
  session.request("POST", "/session/" + session.session_ + "/timeouts", &timeouts);
  // The move constructor sets the local session's driver to 0 as it moves into the optional, so
  // the local's destructor leaves the driver running.
  return session;
}

std::optional<nlohmann::json> WebDriverSession::runAsync(const std::string& script,
                                                         const nlohmann::json& arguments)
{
  const nlohmann::json body = {{"script", script}, {"args", arguments}};
  return request("POST", "/session/" + session_ + "/execute/async", &body);
}

} // namespace tallyhour::bench
