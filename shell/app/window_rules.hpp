#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhour::shell {

inline constexpr int windowWidth = 1680;
inline constexpr int windowHeight = 1000;
inline constexpr int windowMinWidth = 420;
inline constexpr int windowMinHeight = 600;

// Whether the window starts maximised: when its size plus an 80-pixel margin does not fit the
// monitor in logical pixels (physical size divided by the scale factor).
bool shouldMaximise(double physicalWidth, double physicalHeight, double scale);

// The name a download is saved under: the proposed name trimmed (its last path component only), or
// "tallyhour-download" when it is missing, not UTF-8, empty, "." or ".."; numbered "stem (n).ext" from 2 to
// 9999 while taken; the plain name when every numbered one is taken.
std::string downloadName(std::optional<std::string_view> proposed,
                         const std::function<bool(const std::string&)>& exists);

// Whether `name` cannot be used in `folder` because something exists under it, or because the file
// system refuses the name (too long); never throws, as it runs inside a GTK signal.
bool downloadNameTaken(const std::filesystem::path& folder, const std::string& name);

} // namespace tallyhour::shell
