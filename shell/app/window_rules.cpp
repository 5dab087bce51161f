#include "shell/app/window_rules.hpp"

#include "core/base/text.hpp"

#include <unicode/utf8.h>

namespace tallyhour::shell {
namespace {

bool isUtf8(std::string_view text)
{
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0)
      return false;
  }
  return true;
}

} // namespace

bool shouldMaximise(double physicalWidth, double physicalHeight, double scale)
{
  if (scale <= 0)
    return false;
  return windowWidth + 80 > physicalWidth / scale || windowHeight + 80 > physicalHeight / scale;
}

bool downloadNameTaken(const std::filesystem::path& folder, const std::string& name)
{
  std::error_code unusable;
  const bool exists = std::filesystem::exists(folder / name, unusable);
  return exists || unusable;
}

std::string downloadName(std::optional<std::string_view> proposed,
                         const std::function<bool(const std::string&)>& exists)
{
  std::string name;
  if (proposed && isUtf8(*proposed))
    name = trim(*proposed);
  // Only a file name is taken from the page: a path in it must not lead out of the download folder.
  if (const auto slash = name.rfind('/'); slash != std::string::npos)
    name = trim(name.substr(slash + 1));
  if (name.empty() || name == "." || name == "..")
    name = "tallyhour-download";
  if (!exists(name))
    return name;

  // The extension follows the last dot that is not the first character. A backup's two-part
  // suffix counts whole: a numbered copy must still end like a backup to be listed as one.
  auto dot = name.rfind('.');
  for (const std::string_view backupSuffix : {".plain.json", ".enc.json"}) {
    if (name.size() > backupSuffix.size() && name.ends_with(backupSuffix))
      dot = name.size() - backupSuffix.size();
  }
  const bool hasExtension = dot != std::string::npos && dot > 0;
  std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : std::string();
  if (stem.empty())
    stem = "download";
  for (int n = 2; n <= 9999; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
    if (!exists(candidate))
      return candidate;
  }
  return name;
}

} // namespace tallyhour::shell
