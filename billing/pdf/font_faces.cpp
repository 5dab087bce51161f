/*
 * Turns font file bytes into cairo font faces through one process-wide cache. A single mutex
 * guards the lazily started FreeType library and a map from the bytes to the finished face, so
 * each distinct file is parsed once and later calls with equal bytes get the same pointer. Bytes
 * that fail are removed again.
 */
#include "billing/pdf/font_faces.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tallyhour {
namespace {

struct Faces {
  std::mutex mutex;
  FT_Library library = nullptr;
  // Keyed by the file's bytes; each entry owns the copy FreeType reads from.
  std::map<std::string, cairo_font_face_t*, std::less<>> byBytes;
};

// Never destroyed: cairo's font caches may hold the faces until the process ends.
Faces& faces()
{
  static auto* shared = new Faces;
  return *shared;
}

} // namespace

[[nodiscard]] Result<cairo_font_face_t*> sharedFontFace(std::string_view bytes)
{
  Faces& shared = faces();
  const std::scoped_lock lock(shared.mutex);
  // The map's std::less<> lets the string_view be looked up without copying the bytes.
  if (const auto known = shared.byBytes.find(bytes); known != shared.byBytes.end())
    return known->second;
  if (!shared.library && FT_Init_FreeType(&shared.library) != 0)
    return fail("fontUnreadable", "FreeType could not be initialised");
  // The copy is stored first because FreeType reads from this buffer for the face's whole life.
  // Map nodes never move, so its pointer stays valid.
  auto stored = shared.byBytes.emplace(std::string(bytes), nullptr).first;
  const std::string& data = stored->first;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(shared.library, reinterpret_cast<const FT_Byte*>(data.data()),
                         static_cast<FT_Long>(data.size()), 0, &face) != 0 ||
      !FT_IS_SCALABLE(face)) {
    if (face)
      FT_Done_Face(face);
    shared.byBytes.erase(stored);
    return fail("fontUnreadable", "not a scalable font");
  }
  cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_status(fontFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(fontFace);
    FT_Done_Face(face);
    shared.byBytes.erase(stored);
    return fail("fontUnreadable", "cairo refused the font");
  }
  stored->second = fontFace;
  return fontFace;
}

} // namespace tallyhour
