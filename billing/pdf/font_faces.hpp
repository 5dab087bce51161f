#pragma once

#include "core/base/error.hpp"

#include <string_view>

using cairo_font_face_t = struct _cairo_font_face;

namespace tallyhour {

// The font face of a TrueType file's bytes, parsed once per process and kept for its lifetime, so
// documents built at the same time on several threads share it (cairo locks a face while it uses
// it). Bytes that are no usable font give `fontUnreadable` and are not remembered.
[[nodiscard]] Result<cairo_font_face_t*> sharedFontFace(std::string_view bytes);

} // namespace tallyhour
