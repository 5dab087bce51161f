#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallyhour::shell {

// One file of the user interface, Brotli-compressed.
struct Asset {
  std::string_view path; // "/index.html", "/assets/…"
  std::string_view mimeType;
  std::span<const unsigned char> compressed;
  std::size_t size;
};

// Generated at build time from the user interface's build output.
std::span<const Asset> assetTable();

struct LoadedAsset {
  std::string mimeType;
  std::string content;
};

// The decompressed file at `path` ("/" means "/index.html"), or nullopt.
std::optional<LoadedAsset> loadAsset(std::string_view path);

} // namespace tallyhour::shell
