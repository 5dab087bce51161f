#pragma once

#include "core/base/error.hpp"

#include <optional>
#include <string_view>

using cairo_surface_t = struct _cairo_surface;

namespace tallyhour {

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The pixel size in a JPEG's frame header; nullopt for data that is no baseline or progressive JPEG.
std::optional<PixelSize> jpegPixelSize(std::string_view bytes);

// An image surface for a PNG or JPEG data URL. A JPEG keeps its compressed data attached, so the PDF
// embeds it unchanged; its pixels are never decoded. `imageUnreadable` for anything else.
[[nodiscard]] Result<cairo_surface_t*> decodeImageDataUrl(std::string_view url);

} // namespace tallyhour
