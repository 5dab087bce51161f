/*
 * Turns an image data URL into a cairo image surface. The URL is split into a media type and a
 * Base64 payload. PNG bytes are then decoded by cairo, while JPEG bytes are only measured and
 * attached unchanged to a blank surface. Both paths read the pixel size from the file's own header
 * first, and refuse any side above 4096 pixels before a surface is made.
 */
#include "billing/pdf/image_data.hpp"

#include "core/base/base64.hpp"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace tallyhour {
namespace {

// Larger images are refused rather than given a surface of that many pixels.
constexpr int maxSidePx = 4096;

struct PngReader {
  std::string_view bytes;
  std::size_t offset = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length)
{
  auto* reader = static_cast<PngReader*>(closure);
  // offset never passes the size, so this subtraction cannot wrap; a request past the end fails
  // the decode instead of reading beyond the bytes.
  if (reader->bytes.size() - reader->offset < length)
    return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

void freeString(void* data)
{
  delete static_cast<std::string*>(data);
}

std::unexpected<Error> unreadable(std::string message)
{
  return fail("imageUnreadable", std::move(message));
}

[[nodiscard]] Result<cairo_surface_t*> pngSurface(const std::string& bytes)
{
  // The size in the header chunk, checked before any pixel is decoded.
  if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0)
    return unreadable("PNG data without a header");
  // Reads a 4-byte big-endian number. In a PNG the header chunk's width sits at byte 16 and its
  // height at 20, after the 8-byte signature, the chunk length and the "IHDR" type.
  const auto big = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
  };
  if (big(16) > maxSidePx || big(20) > maxSidePx)
    return unreadable("PNG image too large");
  PngReader reader{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return unreadable("PNG data cannot be decoded");
  }
  return surface;
}

[[nodiscard]] Result<cairo_surface_t*> jpegSurface(std::string bytes)
{
  const auto size = jpegPixelSize(bytes);
  if (!size)
    return unreadable("JPEG data without a frame header");
  if (size->width > maxSidePx || size->height > maxSidePx)
    return unreadable("JPEG image too large");
  // The smallest pixel format: the pixels are never drawn, the PDF takes the JPEG data instead.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, size->width, size->height);
  // The copy goes to the heap so cairo can own it: freeString deletes it when cairo drops the mime
  // data along with the surface.
  auto* data = new std::string(std::move(bytes));
  if (cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG,
                                  reinterpret_cast<const unsigned char*>(data->data()), data->size(),
                                  freeString, data) != CAIRO_STATUS_SUCCESS) {
    delete data;
    cairo_surface_destroy(surface);
    return unreadable("JPEG data cannot be attached");
  }
  return surface;
}

} // namespace

std::optional<PixelSize> jpegPixelSize(std::string_view bytes)
{
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
    return std::nullopt;
  std::size_t at = 2;
  // Each pass needs four bytes: the 0xFF, the marker and the two-byte length.
  while (at + 4 <= bytes.size()) {
    if (byte(at) != 0xFF)
      return std::nullopt;
    const std::uint8_t marker = byte(at + 1);
    if (marker == 0xFF) { // fill byte
      ++at;
      continue;
    }
    // The big-endian length counts its own two bytes but not the marker, hence the step of 2 +
    // length below.
    const std::size_t length = (std::size_t{byte(at + 2)} << 8) | byte(at + 3);
    if (length < 2)
      return std::nullopt;
    // Start-of-frame markers, without DHT (C4), JPG (C8) and DAC (CC).
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || at + 9 > bytes.size())
        return std::nullopt;
      // A frame header holds the length, the sample precision, then height and width; FF C0 00 11
      // 08 01 E0 02 80 gives height 480 and width 640.
      const int height = (byte(at + 5) << 8) | byte(at + 6);
      const int width = (byte(at + 7) << 8) | byte(at + 8);
      if (width == 0 || height == 0)
        return std::nullopt;
      return PixelSize{width, height};
    }
    if (marker == 0xD9 || marker == 0xDA) // end of image, or scan data before any frame header
      return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

[[nodiscard]] Result<cairo_surface_t*> decodeImageDataUrl(std::string_view url)
{
  const std::size_t comma = url.find(',');
  if (!url.starts_with("data:") || comma == std::string_view::npos)
    return unreadable("not a data URL");
  // "data:" contains no comma, so once the prefix matches, the comma lies at 5 or later and this
  // length cannot wrap.
  const std::string_view header = url.substr(5, comma - 5);
  if (!header.ends_with(";base64"))
    return unreadable("data URL without Base64");
  // Strips the 7 characters of ";base64", so "image/png;base64" leaves "image/png". Any other
  // parameter stays in the type and is refused below as unsupported.
  const std::string_view type = header.substr(0, header.size() - 7);
  auto bytes = decodeBase64(url.substr(comma + 1));
  if (!bytes)
    return unreadable("broken Base64");
  if (type == "image/png")
    return pngSurface(*bytes);
  if (type == "image/jpeg" || type == "image/jpg")
    return jpegSurface(std::move(*bytes));
  return unreadable("unsupported image type");
}

} // namespace tallyhour
