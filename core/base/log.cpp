/*
 * Writes one line to standard error: the caller's text, the error code, then ": " and the message
 * if there is one.
 */
#include "core/base/log.hpp"

#include <cstdio>
#include <string>

namespace tallyhour {

void logFailure(std::string_view what, const Error& error)
{
  const std::string line =
      std::string(what) + " " + error.code + (error.message.empty() ? "" : ": ") + error.message + "\n";
  std::fputs(line.c_str(), stderr);
}

} // namespace tallyhour
