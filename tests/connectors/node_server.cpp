/*
 * Runs Node test servers as child processes and builds the NetworkAccess that reaches them under a
 * test name on the loopback. The NodeServer constructor connects the child's stdin and stdout to
 * pipes, starts node with the script and its settings as one JSON argument, and blocks until the
 * first line of output, parsed as the started object. stop() closes the server's input and kills
 * and reaps the child; the destructor and the constructor's failure paths both call it, and it
 * does nothing on a second call.
 */
#include "node_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace tallyhour::test {

connectors::Endpoint loopbackEndpoint(int port)
{
  connectors::Endpoint endpoint;
  auto* address = reinterpret_cast<sockaddr_in*>(&endpoint.address);
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  endpoint.length = sizeof(sockaddr_in);
  // With port 0, binding lets the system pick a free port, getsockname reads it back, and closing
  // the socket leaves nothing listening there.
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

connectors::NetworkAccess loopbackNetwork(const std::string& host, int port, const std::string& authorityPem)
{
  connectors::NetworkAccess network;
  // The requested port is one the caller allows; the server listens where the system put it.
  network.resolve = [host, port](const std::string& asked,
                                 std::uint16_t) -> std::optional<std::vector<connectors::Endpoint>> {
    if (asked != host)
      return std::nullopt;
    return std::vector{loopbackEndpoint(port)};
  };
  network.trustAnchorsPem = authorityPem;
  return network;
}

NodeServer::NodeServer(const std::string& script, const nlohmann::json& settings)
{
  // The server reads its input until this process closes it, on exit or by a crash alike.
  int input[2];
  int output[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; dup2 gives stdin and stdout copies
  // without that flag. Otherwise the child would hold the write end of its own input and never see
  // it close.
  if (::pipe2(input, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  const std::string json = settings.dump();
  std::vector<char*> argv{const_cast<char*>(TALLYHOUR_NODE), const_cast<char*>(script.c_str()),
                          const_cast<char*>(json.c_str()), nullptr};
  const int spawned = posix_spawn(&pid_, TALLYHOUR_NODE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  // Kept open for the server's lifetime; closing it in stop() ends the server's input.
  input_ = input[1];
  if (spawned != 0) {
    ::close(output[0]);
    stop();
    throw std::runtime_error("node could not be started");
  }
  std::string line;
  char c;
  // Reads one byte at a time, so nothing beyond the first line is consumed; end of file also stops
  // the loop.
  while (::read(output[0], &c, 1) == 1 && c != '\n')
    line.push_back(c);
  ::close(output[0]);
  if (line.empty()) {
    stop();
    throw std::runtime_error("the test server " + script + " did not start");
  }
  started_ = nlohmann::json::parse(line);
}

NodeServer::~NodeServer()
{
  stop();
}

void NodeServer::stop()
{
  // Each handle is reset to -1, so a second stop() does nothing.
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

} // namespace tallyhour::test
