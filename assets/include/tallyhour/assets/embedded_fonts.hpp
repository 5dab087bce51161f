#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace tallyhour::assets {

// The invoice fonts of assets/fonts/invoice, compiled into the program: pairs of file name and bytes.
std::span<const std::pair<std::string_view, std::string_view>> embeddedFonts();

} // namespace tallyhour::assets
