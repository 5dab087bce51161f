#include "shell/services/backup_folder.hpp"

#include "shell/services/no_replace.hpp"
#include "shell/services/posix_file.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyhour::shell {
namespace {

constexpr std::string_view kOrdinaryPrefix = "tallyhour-backup-";
constexpr std::string_view kSafetyPrefix = "tallyhour-safety-backup-";
// Longer suffixes first: ".json" alone would also match the others.
constexpr std::array<std::string_view, 4> kSuffixes{".enc.json", ".plain.json", ".encrypted.json", ".json"};

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

bool isMiddleCharacter(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A second download of a backup on the same day is saved as `name (2).plain.json`; the name
// without that number must still follow the scheme.
std::string_view withoutCopyNumber(std::string_view middle)
{
  if (!middle.ends_with(')'))
    return middle;
  const std::size_t open = middle.rfind(" (");
  if (open == std::string_view::npos)
    return middle;
  const std::string_view number = middle.substr(open + 2, middle.size() - open - 3);
  if (number.empty() || number.size() > 4 || !std::ranges::all_of(number, isDigit))
    return middle;
  return middle.substr(0, open);
}

// The folder stays open for the whole command and every file is reached relative to it, so a folder
// swapped for a link halfway through cannot redirect a write or a delete elsewhere.
[[nodiscard]] Result<UniqueFd> openFolder(std::string_view folder)
{
  // White space is trimmed for the emptiness test only; whatever survives trimming and starts with
  // '/' is not empty, so testing the untrimmed first character decides both.
  if (folder.empty() || folder.front() != '/')
    return fail("folderInvalid");
  // The kernel would see only the part before a NUL and look at a different folder.
  if (folder.find('\0') != std::string_view::npos)
    return fail("folderMissing");
  // O_PATH needs no read permission, only that the path can be looked up, like examining it would;
  // a folder that can be searched but not listed is still usable for reading and writing by name.
  UniqueFd fd(::open(std::string(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd)
    return fail("folderMissing");
  return fd;
}

struct ResolvedFile {
  UniqueFd folder;
  std::string name;
};

[[nodiscard]] Result<ResolvedFile> resolveFile(std::string_view folder, std::string_view fileName)
{
  if (!isBackupFileName(fileName))
    return fail("nameInvalid");
  auto opened = openFolder(folder);
  if (!opened)
    return std::unexpected(opened.error());
  return ResolvedFile{std::move(*opened), std::string(fileName)};
}

// An existing backup is a regular file reached without following a link, of at most 64 MiB.
[[nodiscard]] Result<struct stat> examineFile(int folder, const char* name)
{
  struct stat status {};
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
    return fail("notFound");
  if (static_cast<std::uint64_t>(status.st_size) > kMaxBackupBytes)
    return fail("tooLarge");
  return status;
}

// The file may have been swapped since it was examined: O_NOFOLLOW refuses a link now in its place
// and O_NONBLOCK keeps a FIFO from blocking the window; the check on the open file catches the rest.
[[nodiscard]] Result<std::string> readFile(int folder, const char* name)
{
  UniqueFd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
    return fail("readFailed");
  return readAll(fd.get(), kMaxBackupBytes);
}

std::uint64_t modifiedMs(const struct stat& status)
{
  const auto seconds = status.st_mtim.tv_sec;
  if (seconds < 0)
    return 0;
  constexpr auto kMaxSeconds = std::numeric_limits<std::uint64_t>::max() / 1000 - 1;
  if (static_cast<std::uint64_t>(seconds) > kMaxSeconds)
    return 0;
  return static_cast<std::uint64_t>(seconds) * 1000 +
         static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 1'000'000;
}

Json stringMember(const Json& object, const char* key)
{
  if (!object.is_object())
    return nullptr;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string())
    return nullptr;
  return *found;
}

Json listRecord(int folder, const std::string& name, const struct stat& status)
{
  Json document;
  bool readable = false;
  if (auto text = readFile(folder, name.c_str())) {
    if (auto parsed = parseJson(*text); parsed && parsed->is_object()) {
      document = std::move(*parsed);
      readable = true;
    }
  }
  const Json* workspace = nullptr;
  if (readable) {
    const auto found = document.find("workspace");
    if (found != document.end())
      workspace = &*found;
  }

  Json record = Json::object();
  record["name"] = name;
  record["size"] = static_cast<std::uint64_t>(status.st_size);
  record["modifiedMs"] = modifiedMs(status);
  record["safety"] = name.starts_with(kSafetyPrefix);
  record["exportedAt"] = readable ? stringMember(document, "exportedAt") : Json(nullptr);
  record["encrypted"] = readable && document.contains("encryption");
  record["workspaceId"] = workspace ? stringMember(*workspace, "id") : Json(nullptr);
  record["workspaceName"] = workspace ? stringMember(*workspace, "name") : Json(nullptr);
  record["readable"] = readable;
  return record;
}

void syncFolder(int folder)
{
  // Makes the new name durable, not only the content; a folder that cannot be opened for this
  // (no read permission) still got a complete, correctly named file.
  UniqueFd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing)
    ::fsync(listing.get());
}

} // namespace

bool isBackupFileName(std::string_view name)
{
  std::string_view rest;
  if (name.starts_with(kOrdinaryPrefix))
    rest = name.substr(kOrdinaryPrefix.size());
  else if (name.starts_with(kSafetyPrefix))
    rest = name.substr(kSafetyPrefix.size());
  else
    return false;

  const auto suffix = std::ranges::find_if(
      kSuffixes, [rest](std::string_view candidate) { return rest.ends_with(candidate); });
  if (suffix == kSuffixes.end())
    return false;
  const std::string_view middle = rest.substr(0, rest.size() - suffix->size());
  const std::string_view base = withoutCopyNumber(middle);
  return !base.empty() && middle.size() <= kMaxBackupNameMiddle &&
         std::ranges::all_of(base, isMiddleCharacter);
}

[[nodiscard]] Result<Json> backupList(std::string_view folder)
{
  auto opened = openFolder(folder);
  if (!opened)
    return std::unexpected(opened.error());
  UniqueFd listing(::openat(opened->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* directory = listing ? ::fdopendir(listing.get()) : nullptr;
  if (!directory)
    return fail("readFailed");
  static_cast<void>(listing.release());

  struct Entry {
    std::uint64_t modifiedMs;
    Json record;
  };
  std::vector<Entry> entries;
  // A failing readdir() ends the enumeration like its end does: the entries read so far are listed.
  while (const dirent* entry = ::readdir(directory)) {
    // Valid backup names are plain ASCII, so this also skips every name that is not UTF-8.
    const std::string name = entry->d_name;
    if (!isBackupFileName(name))
      continue;
    const auto status = examineFile(::dirfd(directory), name.c_str());
    if (!status)
      continue;
    Json record = listRecord(::dirfd(directory), name, *status);
    entries.push_back({modifiedMs(*status), std::move(record)});
  }
  ::closedir(directory);

  std::ranges::stable_sort(entries, std::greater{}, &Entry::modifiedMs);
  Json result = Json::array();
  for (auto& entry : entries)
    result.push_back(std::move(entry.record));
  return result;
}

[[nodiscard]] Result<Json> backupSave(std::string_view folder, std::string_view fileName,
                                      std::string_view content)
{
  auto file = resolveFile(folder, fileName);
  if (!file)
    return std::unexpected(file.error());
  if (content.size() > kMaxBackupBytes)
    return fail("tooLarge");
  const int dir = file->folder.get();

  struct stat existing {};
  if (::fstatat(dir, file->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    return fail("exists");

  // O_EXCL: a temporary file left by an interrupted save is never appended to or reused; this save
  // fails and clears it, so the next one starts clean.
  // A backup holds the whole workspace, readable by anyone for a plain one: for the owner only.
  const std::string partial = file->name + ".partial";
  UniqueFd out(::openat(dir, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out || !writeAll(out.get(), content) || ::fsync(out.get()) != 0 || !out.close()) {
    out.reset();
    ::unlinkat(dir, partial.c_str(), 0);
    return fail("writeFailed");
  }

  auto moved = moveNoReplace(dir, partial.c_str(), file->name.c_str());
  if (!moved) {
    ::unlinkat(dir, partial.c_str(), 0);
    // A name taken since the check above: the caller's answer to that is choosing another name,
    // which it only does for `exists`.
    return std::unexpected(moved.error());
  }
  syncFolder(dir);
  return Json(nullptr);
}

[[nodiscard]] Result<Json> backupRead(std::string_view folder, std::string_view fileName)
{
  auto file = resolveFile(folder, fileName);
  if (!file)
    return std::unexpected(file.error());
  if (auto status = examineFile(file->folder.get(), file->name.c_str()); !status)
    return std::unexpected(status.error());
  auto text = readFile(file->folder.get(), file->name.c_str());
  if (!text)
    return std::unexpected(text.error());
  if (!simdjson::validate_utf8(text->data(), text->size()))
    return fail("readFailed");
  return Json(std::move(*text));
}

[[nodiscard]] Result<Json> backupDelete(std::string_view folder, std::string_view fileName)
{
  auto file = resolveFile(folder, fileName);
  if (!file)
    return std::unexpected(file.error());
  if (auto status = examineFile(file->folder.get(), file->name.c_str()); !status)
    return std::unexpected(status.error());
  if (::unlinkat(file->folder.get(), file->name.c_str(), 0) != 0)
    return fail("deleteFailed");
  return Json(nullptr);
}

} // namespace tallyhour::shell
