/*
 * Checks drawsInSoftware against a table of render-device folder contents and
 * LIBGL_ALWAYS_SOFTWARE values. Software drawing is expected when no renderD entry exists or the
 * variable is "1" or "true"; "0", "false" or unset keep hardware only when a render node is
 * present.
 */
#include "shell/app/rendering.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tallyhour::shell {
namespace {

TEST(Rendering, SoftwareWithoutARenderNodeOrWhenMesaIsToldSo)
{
  struct Case {
    std::vector<std::string> devices; // empty and no folder at all are the same to the rule
    const char* libglAlwaysSoftware;
    bool software;
  };
  const Case cases[] = {
      {{"card0", "renderD128"}, nullptr, false},
      {{"renderD129"}, "0", false},
      {{"renderD128"}, "false", false},
      {{"card0", "renderD128"}, "1", true},
      {{"renderD128"}, "true", true},
      {{"card0"}, nullptr, true},
      {{}, nullptr, true},
      {{}, "0", true},
  };
  // The process id in the name keeps concurrent test runs from sharing a folder.
  const auto folder = std::filesystem::temp_directory_path() / ("tallyhour-dri-" + std::to_string(getpid()));
  for (const auto& c : cases) {
    // Cleared for every case, so a previous case's devices cannot leak in. With no devices the
    // folder is not created at all.
    std::filesystem::remove_all(folder);
    if (!c.devices.empty())
      std::filesystem::create_directories(folder);
    for (const auto& device : c.devices)
      std::ofstream(folder / device).put('\0');
    std::string devices;
    for (const auto& device : c.devices)
      devices += device + " ";
    EXPECT_EQ(drawsInSoftware(folder, c.libglAlwaysSoftware), c.software)
        << "devices: " << devices
        << "LIBGL_ALWAYS_SOFTWARE=" << (c.libglAlwaysSoftware ? c.libglAlwaysSoftware : "unset");
  }
  std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tallyhour::shell
