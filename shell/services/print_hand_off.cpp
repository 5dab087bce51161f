#include "shell/services/print_hand_off.hpp"

#include "core/base/base64.hpp"
#include "shell/services/launch.hpp"
#include "shell/services/posix_file.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyhour::shell {
namespace {

constexpr std::string_view kPdfHeader = "%PDF-";
constexpr std::string_view kFallbackStem = "Dokument";
constexpr std::string_view kExtension = ".pdf";
// A file name is at most 255 bytes on Linux; 120 characters of a script outside Latin take up to 480.
constexpr std::size_t kMaxStemBytes = 255 - kExtension.size();

// "Alphanumeric" as a person reads it: the Unicode property Alphabetic (letters, letter-like
// numbers and the vowel signs that some scripts cannot be written without) or a number of any kind
// (Nd, Nl, No). ICU's u_isalnum() would be narrower: letters and decimal digits only, so "कि" or
// "x²" would lose characters.
bool isKept(UChar32 c)
{
  if (c == ' ' || c == '-' || c == '.' || c == '_')
    return true;
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
         (U_GET_GC_MASK(c) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

// The folder is made private (0700, not 0777 less the umask): in a shared /tmp other users could
// otherwise read the invoices, or — if the folder were theirs or writable by them — swap the PDF the
// viewer opens. An existing folder is used only when it is a real directory owned by this user.
[[nodiscard]] Result<UniqueFd> openPrivateFolder(const std::filesystem::path& folder)
{
  std::error_code ignored;
  std::filesystem::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("writeFailed");
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!fd || ::fstat(fd.get(), &status) != 0 || status.st_uid != ::geteuid())
    return fail("writeFailed");
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd.get(), status.st_mode & S_IRWXU) != 0)
    return fail("writeFailed");
  return fd;
}

std::string temporaryName()
{
  std::random_device random;
  std::array<char, 32> name{};
  std::snprintf(name.data(), name.size(), ".print-%08x%08x.tmp", random(), random());
  return name.data();
}

// Written beside the target and renamed over it: a link planted under the target name is replaced
// rather than followed, and a viewer still showing the previous PDF of that name keeps a complete
// file instead of one truncated under it.
[[nodiscard]] Result<void> writeReplacing(int folder, const std::string& name, std::string_view bytes)
{
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string temporary = temporaryName();
    UniqueFd out(
        ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out) {
      if (errno == EEXIST)
        continue;
      return fail("writeFailed");
    }
    if (!writeAll(out.get(), bytes) || !out.close() ||
        ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
      ::unlinkat(folder, temporary.c_str(), 0);
      return fail("writeFailed");
    }
    return {};
  }
  return fail("writeFailed");
}

} // namespace

std::span<const Launcher> desktopLaunchers()
{
  static const std::array<Launcher, 6> launchers{{
      {"xdg-open", {}},
      {"gio", {"open"}},
      {"gnome-open", {}},
      {"kde-open6", {}},
      {"kde-open5", {}},
      {"kde-open", {}},
  }};
  return launchers;
}

std::filesystem::path printFolder()
{
  // The runtime folder is the user's own, in memory and emptied at logout: the invoices stay out of
  // a shared /tmp. A relative or empty value would put them wherever the program happened to start.
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* base = std::getenv(variable);
    if (base && base[0] == '/')
      return std::filesystem::path(base) / "Tallyhour";
  }
  return "/tmp/Tallyhour";
}

std::string printFileName(std::string_view fileName)
{
  if (const auto separator = fileName.find_last_of("/\\"); separator != std::string_view::npos)
    fileName.remove_prefix(separator + 1);
  if (fileName.ends_with(kExtension))
    fileName.remove_suffix(kExtension.size());
  // No character takes more than four bytes, an undecodable byte counts as one character.
  fileName = fileName.substr(0, kMaxPrintStem * U8_MAX_LENGTH);

  std::string stem;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(fileName.data());
  const auto length = static_cast<std::int32_t>(fileName.size());
  std::int32_t offset = 0;
  for (std::size_t count = 0; count < kMaxPrintStem && offset < length; ++count) {
    const std::int32_t start = offset;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    const std::string_view character =
        c >= 0 && isKept(c)
            ? fileName.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start))
            : std::string_view("-");
    // Cut at a whole character rather than fail to write a name the file system cannot hold.
    if (stem.size() + character.size() > kMaxStemBytes)
      break;
    stem += character;
  }

  const auto first = stem.find_first_not_of(" .-");
  if (first == std::string::npos)
    return std::string(kFallbackStem) + std::string(kExtension);
  stem = stem.substr(first, stem.find_last_not_of(" .-") - first + 1);
  return stem + std::string(kExtension);
}

[[nodiscard]] Result<Json> openPdfForPrinting(std::string_view fileName, std::string_view contentBase64)
{
  return openPdfForPrinting(fileName, contentBase64, {printFolder(), desktopLaunchers()});
}

[[nodiscard]] Result<Json> openPdfForPrinting(std::string_view fileName, std::string_view contentBase64,
                                              const PrintHandOff& handOff)
{
  // Anything that would decode to more than the limit is refused before decoding it.
  if (contentBase64.size() / 4 * 3 > kMaxPdfBytes + 2)
    return fail("invalidPdf");
  const auto pdf = decodeBase64(contentBase64);
  if (!pdf || pdf->size() < kMinPdfBytes || pdf->size() > kMaxPdfBytes || !pdf->starts_with(kPdfHeader))
    return fail("invalidPdf");

  auto folder = openPrivateFolder(handOff.folder);
  if (!folder)
    return std::unexpected(folder.error());
  const std::string name = printFileName(fileName);
  if (auto written = writeReplacing(folder->get(), name, *pdf); !written)
    return std::unexpected(written.error());

  if (!openWithDesktop(handOff.folder / name, handOff.launchers))
    return fail("openFailed");
  return Json(nullptr);
}

bool openWithDesktop(const std::filesystem::path& file, std::span<const Launcher> launchers)
{
  for (const auto& launcher : launchers) {
    std::vector<std::string> arguments{launcher.program};
    arguments.insert(arguments.end(), launcher.leadingArguments.begin(), launcher.leadingArguments.end());
    arguments.push_back(file.string());
    if (runToSuccess(arguments))
      return true;
  }
  return false;
}

} // namespace tallyhour::shell
