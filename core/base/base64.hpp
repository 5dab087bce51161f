#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyhour {

// Standard Base64 (RFC 4648 §4) with padding, as stored in envelopes and handed over by the user
// interface. Bytes travel in std::string.
std::string encodeBase64(std::string_view bytes);

// Standard alphabet, padded to a multiple of four, nothing else accepted: no white space, no
// URL-safe letters, no bits left over in the last character. One text has exactly one decoding, so
// what was encoded is what comes back.
std::optional<std::string> decodeBase64(std::string_view text);

} // namespace tallyhour
