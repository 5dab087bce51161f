#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace tallyhour::assets {

// The text catalogues of assets/i18n, compiled into the program: pairs of language code and JSON text.
std::span<const std::pair<std::string_view, std::string_view>> embeddedTexts();

} // namespace tallyhour::assets
