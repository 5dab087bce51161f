#include "shell/services/posix_file.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace tallyhour::shell {

[[nodiscard]] Result<std::string> readAll(int fd, std::size_t limit)
{
  std::string bytes;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && status.st_size > 0)
    bytes.reserve(std::min(static_cast<std::size_t>(status.st_size), limit) + 1);

  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return fail("readFailed");
    }
    if (count == 0)
      return bytes;
    if (static_cast<std::size_t>(count) > limit - bytes.size())
      return fail("tooLarge");
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

bool writeAll(int fd, std::string_view bytes)
{
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

} // namespace tallyhour::shell
