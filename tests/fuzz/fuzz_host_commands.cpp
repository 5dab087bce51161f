// Calls the backup folder and print hand-off commands with arbitrary arguments, as the page could.
// The input is a JSON array of calls `{"command": name, "args": object}`, decoded by the bridge's own
// argument decoders and run against a sandbox folder that is rebuilt for every input. Besides not
// crashing, every answer must keep the promises the user interface relies on: only the codes the
// command may answer, a save that never leaves a temporary file or changes an existing backup, a
// listing of well-formed records newest first. The raw bytes also go to the two name rules.
#include "core/json/json.hpp"
#include "shell/bridge/commands.generated.hpp"
#include "shell/services/backup_folder.hpp"
#include "shell/services/print_hand_off.hpp"
#include "tests/fuzz/bridge_calls.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace tallyhour::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxCalls = 8;

void require(bool holds, const char* what)
{
  if (!holds) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// The bytes of a regular file; nothing for anything else (reading a FIFO would wait forever).
std::optional<std::string> contentOf(const fs::path& path)
{
  std::error_code ignored;
  if (!fs::is_regular_file(fs::symlink_status(path, ignored)))
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Nothing at all under the path, not even a dangling link.
bool isAbsent(const fs::path& path)
{
  std::error_code ignored;
  return !fs::exists(fs::symlink_status(path, ignored));
}

// A fresh folder under the temporary directory, emptied and refilled with the same fixtures for
// every input so that runs reproduce: backups of every kind the listing must describe or skip, a
// stale temporary file, a link to the folder and a file where a folder is expected.
class Sandbox {
public:
  // The first free numbered name rather than a random one: the path is part of what the commands
  // read, and random characters in it would change the code they run from one run to the next.
  Sandbox()
  {
    for (int number = 1;; ++number) {
      root_ = fs::temp_directory_path() / ("tallyhour-fuzz-" + std::to_string(number));
      if (::mkdir(root_.c_str(), 0700) == 0)
        return;
      require(errno == EEXIST, "a sandbox folder");
    }
  }
  ~Sandbox()
  {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  void reset()
  {
    for (const auto& entry : fs::directory_iterator(root_))
      fs::remove_all(entry.path());
    const fs::path backups = root_ / "backups";
    fs::create_directory(backups);
    write(backups / "tallyhour-backup-old.json",
          R"({"exportedAt":"2026-01-02","workspace":{"id":"ws_1","name":"Main"},"encryption":null})");
    write(backups / "tallyhour-safety-backup-array.enc.json", "[1,2]");
    write(backups / "tallyhour-backup-stale.json.partial", "{\"half");
    fs::create_symlink("tallyhour-backup-old.json", backups / "tallyhour-backup-link.json");
    fs::create_directory(backups / "tallyhour-backup-dir.json");
    require(::mkfifo((backups / "tallyhour-backup-fifo.json").c_str(), 0600) == 0, "a FIFO");
    fs::create_directory_symlink("backups", root_ / "link");
    write(root_ / "file", "not a folder");
  }

  // An absolute folder argument is taken as a path inside the sandbox; one that could climb out of
  // it is not run. Relative folders are refused before anything is looked at, so they pass as given.
  std::optional<std::string> folder(const std::string& given) const
  {
    if (!given.starts_with('/'))
      return given;
    if (given.find("..") != std::string::npos)
      return std::nullopt;
    return root_.string() + given;
  }

  fs::path printFolder() const { return root_ / "print"; }

  // Gives every file a time of its own, fixed by its path: real times would differ from run to run
  // (and tie or not within a millisecond), and with them the order a listing takes, so the same
  // inputs would not always run the same code.
  void pinTimes() const
  {
    std::vector<fs::path> paths;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
      paths.push_back(it->path());
    std::ranges::sort(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const timespec time{static_cast<time_t>(1'767'225'600 + i * 60), 0};
      const timespec times[2] = {time, time};
      ::utimensat(AT_FDCWD, paths[i].c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
  }

private:
  static void write(const fs::path& path, std::string_view bytes)
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out), "a fixture file");
  }

  fs::path root_;
};

bool isOneOf(const Result<Json>& result, std::initializer_list<std::string_view> codes)
{
  return std::ranges::find(codes, result.error().code) != codes.end();
}

void checkBackupName(std::string_view name)
{
  if (!isBackupFileName(name))
    return;
  require(name.size() <= 24 + kMaxBackupNameMiddle + 15, "a valid backup name stays short");
  require(name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos,
          "a valid backup name holds no separator or NUL");
  require(name.find("..") == std::string_view::npos, "a valid backup name holds no '..'");
}

void checkPrintName(std::string_view fileName)
{
  const std::string name = printFileName(fileName);
  require(name.size() > 4 && name.size() <= 255 && name.ends_with(".pdf"), "a print name is a .pdf name");
  require(name.find_first_of(std::string_view("/\0", 2)) == std::string::npos,
          "a print name holds no separator or NUL");
  require(std::string_view(" .-").find(name.front()) == std::string_view::npos, "a print name is trimmed");
}

void checkListing(const Json& listing)
{
  static constexpr std::array<std::string_view, 9> keys{"name",        "size",          "modifiedMs",
                                                        "safety",      "exportedAt",    "encrypted",
                                                        "workspaceId", "workspaceName", "readable"};
  require(listing.is_array(), "a listing is an array");
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const Json& record = listing[i];
    require(record.is_object() && record.size() == keys.size(), "a record has exactly its keys");
    auto key = keys.begin();
    for (const auto& item : record.items())
      require(item.key() == *key++, "a record keeps its key order");
    require(isBackupFileName(record["name"].get<std::string>()), "only backups are listed");
    require(record["size"].get<std::uint64_t>() <= kMaxBackupBytes, "only files up to 64 MiB are listed");
    if (i > 0)
      require(listing[i - 1]["modifiedMs"] >= record["modifiedMs"], "newest first");
  }
}

void runBackupSave(const Sandbox& sandbox, const commands::BackupSave& call)
{
  const auto folder = sandbox.folder(call.folder);
  if (!folder)
    return;
  checkBackupName(call.fileName);
  const fs::path target = fs::path(*folder) / call.fileName;
  const bool named = isBackupFileName(call.fileName) && folder->starts_with('/');
  const auto before = named ? contentOf(target) : std::nullopt;

  const auto saved = backupSave(*folder, call.fileName, call.content);
  require(saved ? saved->is_null()
                : isOneOf(saved, {"nameInvalid", "folderInvalid", "folderMissing", "tooLarge", "exists",
                                  "writeFailed"}),
          "backup_save answers null or one of its codes");
  if (saved)
    require(contentOf(target) == call.content, "a saved backup holds exactly the content");
  if (!saved && before)
    require(contentOf(target) == before, "an existing backup is never changed");
  // A save that got as far as writing clears even a temporary file left by an earlier one.
  if (named && (saved || saved.error().code == "writeFailed"))
    require(isAbsent(target.string() + ".partial"), "no temporary file is left behind");
}

void runBackupList(const Sandbox& sandbox, const commands::BackupList& call)
{
  const auto folder = sandbox.folder(call.folder);
  if (!folder)
    return;
  sandbox.pinTimes();
  const auto listed = backupList(*folder);
  if (listed)
    checkListing(*listed);
  else
    require(isOneOf(listed, {"folderInvalid", "folderMissing", "readFailed"}),
            "backup_list answers its codes");
}

void runBackupRead(const Sandbox& sandbox, const commands::BackupRead& call)
{
  const auto folder = sandbox.folder(call.folder);
  if (!folder)
    return;
  checkBackupName(call.fileName);
  const auto read = backupRead(*folder, call.fileName);
  require(read ? read->is_string()
               : isOneOf(read, {"nameInvalid", "folderInvalid", "folderMissing", "notFound", "tooLarge",
                                "readFailed"}),
          "backup_read answers text or one of its codes");
}

void runBackupDelete(const Sandbox& sandbox, const commands::BackupDelete& call)
{
  const auto folder = sandbox.folder(call.folder);
  if (!folder)
    return;
  checkBackupName(call.fileName);
  const auto deleted = backupDelete(*folder, call.fileName);
  require(deleted ? deleted->is_null()
                  : isOneOf(deleted, {"nameInvalid", "folderInvalid", "folderMissing", "notFound", "tooLarge",
                                      "deleteFailed"}),
          "backup_delete answers null or one of its codes");
  if (deleted)
    require(isAbsent(fs::path(*folder) / call.fileName), "a deleted backup is gone");
}

// No launcher at all: the hand-off writes the file and then answers `openFailed`, without starting a
// process for every input.
void runPrint(const Sandbox& sandbox, const commands::OpenPdfForPrinting& call)
{
  checkPrintName(call.fileName);
  const auto printed = openPdfForPrinting(call.fileName, call.contentBase64, {sandbox.printFolder(), {}});
  require(!printed && isOneOf(printed, {"invalidPdf", "writeFailed", "openFailed"}),
          "open_pdf_for_printing answers its codes");
  if (printed.error().code == "openFailed") {
    const auto written = contentOf(sandbox.printFolder() / printFileName(call.fileName));
    require(written && written->size() >= kMinPdfBytes && written->starts_with("%PDF-"),
            "the handed-off file is the PDF");
  }
}

void runCall(const Sandbox& sandbox, const Json& call)
{
  const auto parts = fuzzing::callParts(call);
  if (!parts)
    return;
  const auto& [name, args] = *parts;
  if (name == commands::BackupList::commandName)
    fuzzing::dispatch<commands::BackupList>(args, [&](const auto& c) { runBackupList(sandbox, c); });
  else if (name == commands::BackupSave::commandName)
    fuzzing::dispatch<commands::BackupSave>(args, [&](const auto& c) { runBackupSave(sandbox, c); });
  else if (name == commands::BackupRead::commandName)
    fuzzing::dispatch<commands::BackupRead>(args, [&](const auto& c) { runBackupRead(sandbox, c); });
  else if (name == commands::BackupDelete::commandName)
    fuzzing::dispatch<commands::BackupDelete>(args, [&](const auto& c) { runBackupDelete(sandbox, c); });
  else if (name == commands::OpenPdfForPrinting::commandName)
    fuzzing::dispatch<commands::OpenPdfForPrinting>(args, [&](const auto& c) { runPrint(sandbox, c); });
}

} // namespace
} // namespace tallyhour::shell

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace tallyhour::shell;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkBackupName(text);
  checkPrintName(text);

  const auto calls = tallyhour::parseJson(text);
  if (!calls || !calls->is_array())
    return 0;
  static Sandbox sandbox;
  sandbox.reset();
  for (std::size_t i = 0; i < calls->size() && i < kMaxCalls; ++i)
    runCall(sandbox, (*calls)[i]);
  return 0;
}
