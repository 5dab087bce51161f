#include "core/storage/data_folder.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace tallyhour {
namespace {

constexpr std::string_view applicationId = "de.tallyhour.desktop";

std::string_view environment(const char* name)
{
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

} // namespace

[[nodiscard]] Result<std::filesystem::path> dataFolderPath()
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

[[nodiscard]] Result<void> ensureDataFolder(const std::filesystem::path& folder)
{
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return fail("data-folder-failed",
                "The data folder " + folder.string() + " could not be created: " + error.message());
  // Checked on every start, not only when made: a folder that others can enter (made by an older
  // version, a backup tool or by hand) would show them the data, and one that is not the user's
  // own could be swapped under the program.
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
    return fail("data-folder-failed", "The data folder " + folder.string() + " is not a folder of this user");
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(folder.c_str(), S_IRWXU) != 0)
    return fail("data-folder-failed", "The data folder " + folder.string() + " could not be made private");
  return {};
}

} // namespace tallyhour
