/*
 * Opens TCP connections, optionally upgrades them to verified TLS, and reads lines and writes
 * bytes with each wait bounded by poll. Stream::connect tries resolved endpoints in order,
 * startTls needs a TlsContext from create, and readLine pulls data through fill into a buffer.
 * Sockets are non-blocking throughout, so every would-block result goes through pollUntil.
 */
#include "connectors/net/stream.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tallyhour::connectors {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll reads a negative value as no limit; a past deadline then polls once
// without waiting.
int remainingMs(Clock::time_point deadline)
{
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `socket` until `deadline`, resuming after signals.
StreamResult<void> pollUntil(int socket, short events, Clock::time_point deadline)
{
  // The deadline is fixed by the caller, so a retry after EINTR waits only the time left.
  for (;;) {
    pollfd entry{socket, events, 0};
    const int ready = ::poll(&entry, 1, remainingMs(deadline));
    // Any event counts, including an error or hang-up that poll reports unasked; callers meet the
    // real failure on their next socket call or through SO_ERROR.
    if (ready > 0)
      return {};
    if (ready == 0)
      return std::unexpected(StreamFault::timeout);
    if (errno != EINTR)
      return std::unexpected(StreamFault::network);
  }
}

int connectOne(const Endpoint& endpoint, std::chrono::milliseconds timeout)
{
  const int socket = ::socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0)
    return -1;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length) == 0)
    return socket;
  // A connect still in progress has finished once the socket is writable; SO_ERROR then tells
  // success (0) from a refused or unreachable attempt.
  if (errno == EINPROGRESS && pollUntil(socket, POLLOUT, Clock::now() + timeout)) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
      return socket;
  }
  ::close(socket);
  return -1;
}

bool addTrustAnchors(SSL_CTX* context, const std::string& pem)
{
  std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  BIO_free);
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  int added = 0;
  // PEM_read_bio_X509 returns null both at the end of input and on a malformed block, so reading
  // stops at the first bad block.
  while (X509* certificate = PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr)) {
    const bool ok = X509_STORE_add_cert(store, certificate) == 1;
    X509_free(certificate);
    if (!ok)
      return false;
    ++added;
  }
  ERR_clear_error();
  // PEM text holding no certificate counts as failure, so create refuses it rather than build a
  // context that trusts nothing.
  return added > 0;
}

} // namespace

std::optional<std::vector<Endpoint>> systemResolve(const std::string& host, std::uint16_t port)
{
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return std::nullopt;
  std::vector<Endpoint> endpoints;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    Endpoint endpoint;
    std::memcpy(&endpoint.address, entry->ai_addr, entry->ai_addrlen);
    endpoint.length = entry->ai_addrlen;
    endpoints.push_back(endpoint);
  }
  ::freeaddrinfo(found);
  if (endpoints.empty())
    return std::nullopt;
  return endpoints;
}

void TlsContext::Free::operator()(SSL_CTX* context) const
{
  SSL_CTX_free(context);
}

// Returns nullopt when the context cannot be made, TLS 1.2 cannot be set as the floor, or no
// anchors load; an empty PEM selects the system defaults.
std::optional<TlsContext> TlsContext::create(const std::string& trustAnchorsPem)
{
  TlsContext tls;
  tls.context_.reset(SSL_CTX_new(TLS_client_method()));
  SSL_CTX* context = tls.get();
  if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1)
    return std::nullopt;
  const bool anchored = trustAnchorsPem.empty() ? SSL_CTX_set_default_verify_paths(context) == 1
                                                : addTrustAnchors(context, trustAnchorsPem);
  if (!anchored)
    return std::nullopt;
  // With no callback, a certificate that does not chain to an anchor fails the handshake itself;
  // the host-name check is added per connection in startTls.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  return tls;
}

// Each endpoint gets its own full connectTimeout, so the worst case is that limit times the number
// of endpoints; every failure, a timeout included, is reported as network.
StreamResult<Stream> Stream::connect(const std::vector<Endpoint>& endpoints,
                                     std::chrono::milliseconds connectTimeout,
                                     std::chrono::milliseconds ioTimeout)
{
  for (const auto& endpoint : endpoints) {
    const int socket = connectOne(endpoint, connectTimeout);
    if (socket >= 0)
      return Stream(socket, ioTimeout);
  }
  return std::unexpected(StreamFault::network);
}

Stream::Stream(Stream&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), ssl_(std::exchange(other.ssl_, nullptr)),
      ioTimeout_(other.ioTimeout_), buffer_(std::move(other.buffer_))
{
}

Stream::~Stream()
{
  if (ssl_)
    SSL_free(ssl_);
  if (socket_ >= 0)
    ::close(socket_);
}

StreamResult<void> Stream::wait(short events)
{
  return pollUntil(socket_, events, Clock::now() + ioTimeout_);
}

StreamResult<void> Stream::startTls(const TlsContext& tls, const std::string& host)
{
  SSL* ssl = SSL_new(tls.get());
  if (!ssl)
    return std::unexpected(StreamFault::tls);
  // Stored before the checks below so the destructor frees it on any failure; encrypted() is true
  // from here on.
  ssl_ = ssl;
  // SNI asks the server for the right certificate, and SSL_set1_host makes verification require
  // that the certificate names this host.
  if (SSL_set_fd(ssl, socket_) != 1 || SSL_set_tlsext_host_name(ssl, host.c_str()) != 1 ||
      SSL_set1_host(ssl, host.c_str()) != 1)
    return std::unexpected(StreamFault::tls);
  // Unlike reads and writes, all handshake rounds share one deadline.
  const auto deadline = Clock::now() + ioTimeout_;
  for (;;) {
    ERR_clear_error();
    const int done = SSL_connect(ssl);
    if (done == 1)
      return {};
    const int error = SSL_get_error(ssl, done);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (auto ready = pollUntil(socket_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline); !ready)
        return ready;
      continue;
    }
    // A peer that hangs up in the middle of the handshake has refused TLS as much as one that
    // sends an alert.
    return std::unexpected(StreamFault::tls);
  }
}

StreamResult<void> Stream::fill()
{
  char chunk[16384];
  for (;;) {
    if (ssl_) {
      ERR_clear_error();
      const int got = SSL_read(ssl_, chunk, sizeof chunk);
      if (got > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return {};
      }
      const int error = SSL_get_error(ssl_, got);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        if (auto ready = wait(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT); !ready)
          return ready;
        continue;
      }
      // A peer that hangs up without closing TLS first has dropped the connection, nothing more.
      if (error == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) != SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return std::unexpected(StreamFault::tls);
      // A clean TLS close and a system error both land here as network.
      return std::unexpected(StreamFault::network);
    }
    const auto got = ::recv(socket_, chunk, sizeof chunk, 0);
    if (got > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(got));
      return {};
    }
    if (got == 0)
      return std::unexpected(StreamFault::network);
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return std::unexpected(StreamFault::network);
    if (auto ready = wait(POLLIN); !ready)
      return ready;
  }
}

// Example: buffer "abc\r\nde" with maxLength 10 returns "abc" and keeps "de". The limit applies
// after the CR is removed.
StreamResult<std::string> Stream::readLine(std::size_t maxLength)
{
  for (;;) {
    const auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (line.size() > maxLength)
        return std::unexpected(StreamFault::overlong);
      return line;
    }
    // maxLength + 1 leaves room for a full-length line and its CR while the LF is still to come;
    // anything longer can never be accepted.
    if (buffer_.size() > maxLength + 1)
      return std::unexpected(StreamFault::overlong);
    if (auto filled = fill(); !filled)
      return std::unexpected(filled.error());
  }
}

// Each would-block wait gets a fresh I/O time-out, so a peer that keeps taking bytes slowly is
// never cut off.
StreamResult<void> Stream::write(std::string_view bytes)
{
  while (!bytes.empty()) {
    if (ssl_) {
      ERR_clear_error();
      const int sent =
          SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
      if (sent > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        continue;
      }
      const int error = SSL_get_error(ssl_, sent);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        if (auto ready = wait(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT); !ready)
          return ready;
        continue;
      }
      return std::unexpected(error == SSL_ERROR_SSL ? StreamFault::tls : StreamFault::network);
    }
    // MSG_NOSIGNAL keeps a plain send from raising SIGPIPE; the TLS path has no such flag, which
    // is what SigpipeBlock covers.
    const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return std::unexpected(StreamFault::network);
    if (auto ready = wait(POLLOUT); !ready)
      return ready;
  }
  return {};
}

} // namespace tallyhour::connectors
