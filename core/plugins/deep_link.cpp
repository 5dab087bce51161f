/*
 * Reads a deep link from an address fragment: a link key, "=", and a value limited to letters,
 * digits, underscores and hyphens.
 */
#include "core/plugins/deep_link.hpp"

#include "core/plugins/manifest.hpp"

#include <algorithm>

namespace tallyhour {

std::optional<DeepLink> parseDeepLink(std::string_view fragment)
{
  if (fragment.starts_with('#'))
    fragment.remove_prefix(1);
  // Splits at the first '='. A second '=' lands in the value and fails the character check.
  const std::size_t equals = fragment.find('=');
  if (equals == std::string_view::npos)
    return std::nullopt;
  const std::string_view key = fragment.substr(0, equals);
  const std::string_view value = fragment.substr(equals + 1);
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  if (!isLinkKey(key) || value.empty() || value.size() > 4000 || !std::ranges::all_of(value, allowed))
    return std::nullopt;
  return DeepLink{std::string(key), std::string(value)};
}

} // namespace tallyhour
