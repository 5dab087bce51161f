/*
 * Decides whether pages would be drawn without a GPU: software rendering follows when the Mesa
 * variable reads as yes, or when the DRI device folder holds no render node.
 */
#include "shell/app/rendering.hpp"

#include <string_view>
#include <system_error>

namespace tallyhour::shell {

namespace {

// Mesa's own reading of a yes/no variable.
bool meansYes(const char* value)
{
  // An unset variable means no.
  if (!value)
    return false;
  const std::string_view text(value);
  // Only these exact lowercase spellings count, so "TRUE" or "on" read as no.
  return text == "1" || text == "true" || text == "yes" || text == "y";
}

bool hasRenderNode(const std::filesystem::path& driDevices)
{
  std::error_code error;
  // An unreadable or missing folder ends the scan with false, so it counts as drawing in software.
  for (std::filesystem::directory_iterator it(driDevices, error), end; !error && it != end;
       it.increment(error))
    if (it->path().filename().string().starts_with("renderD"))
      return true;
  return false;
}

} // namespace

bool drawsInSoftware(const std::filesystem::path& driDevices, const char* libglAlwaysSoftware)
{
  return meansYes(libglAlwaysSoftware) || !hasRenderNode(driDevices);
}

} // namespace tallyhour::shell
