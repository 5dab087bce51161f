#pragma once

#include "core/base/error.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhour::shell {

inline constexpr std::size_t logoInputLimit = 2'097'152;
inline constexpr std::size_t logoDataUrlLimit = 32'768;
// The most memory the decoded pixels of an uploaded image may take (four bytes a pixel).
inline constexpr std::int64_t logoPixelBytesLimit = 64 * 1024 * 1024;

// Turns an uploaded logo file into a data URL that fits the company profile, shrinking raster images
// when needed. Errors: `invalidType`, `inputTooLarge`, `tooLargeAfterResize`, `failed`.
[[nodiscard]] Result<std::string> acceptLogo(std::string_view mimeType, std::string_view content);

} // namespace tallyhour::shell
