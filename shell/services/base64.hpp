#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyhour::shell {

// Standard alphabet, padded to a multiple of four, nothing else accepted: no white space, no
// URL-safe letters, no bits left over in the last character. One text has exactly one decoding, so
// what the user interface encoded is what gets printed.
std::optional<std::string> decodeBase64(std::string_view text);

} // namespace tallyhour::shell
