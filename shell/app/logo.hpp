#pragma once

#include "core/error.hpp"

#include <string>
#include <string_view>

namespace tallyhour::shell {

inline constexpr std::size_t logoInputLimit = 2'097'152;
inline constexpr std::size_t logoDataUrlLimit = 32'768;

// Turns an uploaded logo file into a data URL that fits the company profile, shrinking raster images
// when needed. Errors: `invalidType`, `inputTooLarge`, `tooLargeAfterResize`, `failed`.
Result<std::string> acceptLogo(std::string_view mimeType, std::string_view content);

} // namespace tallyhour::shell
