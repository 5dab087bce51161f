#pragma once

#include <filesystem>

namespace tallyhour::shell {

// Whether pages would be drawn without a graphics processor: no render node among the kernel's
// graphics devices in `driDevices` (normally /dev/dri), or Mesa told to draw in software by
// `libglAlwaysSoftware` (the value of LIBGL_ALWAYS_SOFTWARE, null when unset). Accelerated
// compositing then only moves the drawing into a software GL stack that costs the web process
// about 130 MiB and buys nothing.
bool drawsInSoftware(const std::filesystem::path& driDevices, const char* libglAlwaysSoftware);

} // namespace tallyhour::shell
