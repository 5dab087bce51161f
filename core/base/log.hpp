#pragma once

#include "core/base/error.hpp"

#include <string_view>

namespace tallyhour {

// Failures that are recovered from but worth a line on standard error for whoever looks into a
// problem later ("Cross-tab state could not be loaded: …").
void logFailure(std::string_view what, const Error& error);

} // namespace tallyhour
