#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyhour {

// A link into a plugin, carried by the address fragment as "#key=value".
struct DeepLink {
  std::string key;
  std::string value;

  bool operator==(const DeepLink&) const = default;
};

// The link a fragment holds (with or without its "#"): a link key (see `isLinkKey`), "=" and a value
// of 1 to 4000 letters, digits, underscores or hyphens; nothing for any other fragment.
std::optional<DeepLink> parseDeepLink(std::string_view fragment);

} // namespace tallyhour
