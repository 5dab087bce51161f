#pragma once

// Small POSIX helpers shared by the backup folder and the print hand-off. Internal to this library.

#include "core/base/error.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

namespace tallyhour::shell {

// Owns one file descriptor and closes it once.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept
  {
    if (this != &other)
      reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

  void reset(int fd = -1)
  {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
  }

  // Closes now and says whether the close itself succeeded; delayed write errors surface here.
  bool close()
  {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

private:
  int fd_ = -1;
};

// Reads to the end of the file, refusing with `tooLarge` once more than `limit` bytes arrive (the
// size examined before opening may be stale) and with `readFailed` on a read error.
[[nodiscard]] Result<std::string> readAll(int fd, std::size_t limit);

// Writes every byte, resuming after short writes and interruptions.
bool writeAll(int fd, std::string_view bytes);

} // namespace tallyhour::shell
