#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// The non-empty parts, one separator between each two.
inline std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view separator)
{
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty())
      continue;
    if (!out.empty())
      out += separator;
    out += part;
  }
  return out;
}

} // namespace tallyhour
