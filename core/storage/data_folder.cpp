#include "core/storage/data_folder.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace tallyhour {
namespace {

constexpr std::string_view applicationId = "de.tallyhour.desktop";

std::string_view environment(const char* name)
{
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

} // namespace

Result<std::filesystem::path> dataFolderPath()
{
  if (const auto own = environment("TALLYHOUR_DATA_DIR"); !own.empty())
    return std::filesystem::path(own);
  // XDG base directory rules: a relative value is invalid and must be ignored.
  if (const auto xdg = environment("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/')
    return std::filesystem::path(xdg) / applicationId;
  if (const auto home = environment("HOME"); !home.empty())
    return std::filesystem::path(home) / ".local" / "share" / applicationId;
  return fail("data-folder-unknown", "Neither TALLYHOUR_DATA_DIR, XDG_DATA_HOME nor HOME is set");
}

Result<void> ensureDataFolder(const std::filesystem::path& folder)
{
  std::error_code error;
  const bool created = std::filesystem::create_directories(folder, error);
  if (error)
    return fail("data-folder-failed",
                "The data folder " + folder.string() + " could not be created: " + error.message());
  // Only a folder we made: one the user chose keeps the permissions they gave it.
  if (created)
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  return {};
}

} // namespace tallyhour
