#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace tallyhour::shell {

// Scripts of the shell compiled into the program: pairs of name and text.
std::span<const std::pair<std::string_view, std::string_view>> embeddedShellScripts();

// The page side of the bridge, injected before any page script runs.
inline std::string_view embeddedBridgeScript()
{
  return embeddedShellScripts().front().second;
}

} // namespace tallyhour::shell
