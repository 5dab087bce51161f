#pragma once

// Printing an invoice: the PDF is written to a private temporary folder and handed to the desktop's
// default PDF application, which does the printing. The only failures: `invalidPdf`, `writeFailed`,
// `openFailed`.

#include "core/base/error.hpp"
#include "core/json/json.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::shell {

inline constexpr std::size_t kMinPdfBytes = 5;
inline constexpr std::size_t kMaxPdfBytes = 20 * 1024 * 1024;
inline constexpr std::size_t kMaxPrintStem = 120; // characters

// A program that opens a file: started without a shell as `program leadingArguments... path`, found
// on PATH unless it contains a '/'. It succeeded when it exited with status 0.
struct Launcher {
  std::string program;
  std::vector<std::string> leadingArguments;
};

// xdg-open, gio open, gnome-open, kde-open6, kde-open5, kde-open — tried in this order.
std::span<const Launcher> desktopLaunchers();

// Hands the file to the first launcher that opens it; false when none does.
bool openWithDesktop(const std::filesystem::path& file, std::span<const Launcher> launchers);

// `Tallyhour` in the user's runtime folder (XDG_RUNTIME_DIR) or else the temporary directory
// (TMPDIR), whichever is first set to an absolute path, else in /tmp.
std::filesystem::path printFolder();

// The name the PDF is written under: the last path part of `fileName` without one trailing `.pdf`,
// at most 120 characters, everything but Unicode letters and numbers, space, '-', '.' and '_'
// replaced by '-', spaces, dots and hyphens trimmed from both ends, "Dokument" if nothing is left,
// then `.pdf`.
std::string printFileName(std::string_view fileName);

struct PrintHandOff {
  std::filesystem::path folder;
  std::span<const Launcher> launchers;
};

// Decodes the standard Base64 `contentBase64`, writes it as `printFileName(fileName)` into
// `printFolder()` (replacing an earlier file of that name) and hands it to the desktop. Returns null.
[[nodiscard]] Result<Json> openPdfForPrinting(std::string_view fileName, std::string_view contentBase64);

// The same with another folder and launchers.
[[nodiscard]] Result<Json> openPdfForPrinting(std::string_view fileName, std::string_view contentBase64,
                                              const PrintHandOff& handOff);

} // namespace tallyhour::shell
