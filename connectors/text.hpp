#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhour::connectors {

// Without leading and trailing Unicode white space of the ASCII range (space, tab, line ends).
std::string_view trim(std::string_view text);

// Code points below U+0020 or from U+007F to U+009F. Text that is not valid UTF-8 counts as
// containing one, so it is refused wherever control characters are.
bool hasControlCharacter(std::string_view text);

// The number of code points, or nullopt when the text is not valid UTF-8.
std::optional<std::size_t> codePoints(std::string_view text);

// The first `limit` code points of valid UTF-8 text.
std::string_view firstCodePoints(std::string_view text, std::size_t limit);

std::string toLowerAscii(std::string_view text);

// Valid UTF-8: every invalid sequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view bytes);

} // namespace tallyhour::connectors
