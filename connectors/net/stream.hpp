#pragma once

#include "connectors/net/network_access.hpp"

#include <openssl/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::connectors {

enum class StreamFault {
  timeout,
  // The peer closed the connection or the network failed.
  network,
  // The TLS handshake or the TLS layer failed, including a certificate that does not verify.
  tls,
  // A line longer than the caller allows.
  overlong,
};

template <class T> using StreamResult = std::expected<T, StreamFault>;

// Client-side TLS settings: TLS 1.2 or newer, the peer's certificate verified against the trust
// anchors and its name against the host that was asked for.
class TlsContext {
public:
  static std::optional<TlsContext> create(const std::string& trustAnchorsPem);
  SSL_CTX* get() const { return context_.get(); }

private:
  struct Free {
    void operator()(SSL_CTX* context) const;
  };
  std::unique_ptr<SSL_CTX, Free> context_;
};

// A TCP connection that can be upgraded to TLS, read by lines and bounded in time: every read and
// write waits at most the I/O time-out.
class Stream {
public:
  static StreamResult<Stream> connect(const std::vector<Endpoint>& endpoints,
                                      std::chrono::milliseconds connectTimeout,
                                      std::chrono::milliseconds ioTimeout);
  Stream(Stream&& other) noexcept;
  Stream& operator=(Stream&&) = delete;
  ~Stream();

  StreamResult<void> startTls(const TlsContext& tls, const std::string& host);
  bool encrypted() const { return ssl_ != nullptr; }
  // One line without its line end (CRLF or LF).
  StreamResult<std::string> readLine(std::size_t maxLength);
  StreamResult<void> write(std::string_view bytes);
  // Bytes received but not yet read as lines.
  std::size_t buffered() const { return buffer_.size(); }

private:
  Stream(int socket, std::chrono::milliseconds ioTimeout) : socket_(socket), ioTimeout_(ioTimeout) {}
  StreamResult<void> fill();
  StreamResult<void> wait(short events);

  int socket_ = -1;
  SSL* ssl_ = nullptr;
  std::chrono::milliseconds ioTimeout_;
  std::string buffer_;
};

} // namespace tallyhour::connectors
