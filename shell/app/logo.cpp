/*
 * Turns an uploaded logo into a data URL small enough for the company profile; the bridge handler
 * first decodes the base64 the page sends. acceptLogo checks the type and the input size, then
 * returns the file unchanged when its data URL already fits. An SVG that does not fit is refused,
 * since it is never rasterised. A PNG or JPEG is decoded by decodeWithinLimit, which stops at the
 * header when the pixel memory would be too large. It is then scaled to at most 640 pixels on its
 * longer side and re-encoded in its own format, shrinking further for up to eight rounds until the
 * URL fits.
 */
#include "shell/app/logo.hpp"

#include "core/base/base64.hpp"
#include "shell/app/handlers.hpp"
#include "shell/gobject_ptr.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tallyhour::shell {
namespace {

// Builds `data:<type>;base64,<payload>`. The GLib-allocated encoding is copied into the string and
// then freed, so the result owns all its memory.
std::string dataUrl(std::string_view mimeType, const void* bytes, std::size_t size)
{
  gchar* encoded = g_base64_encode(static_cast<const guchar*>(bytes), size);
  std::string url = "data:" + std::string(mimeType) + ";base64," + encoded;
  g_free(encoded);
  return url;
}

// Saves as JPEG at the given quality (0–100) or as PNG, where quality is ignored, and returns the
// bytes as a data URL. Gives nullopt when gdk-pixbuf cannot save.
std::optional<std::string> encode(GdkPixbuf* image, bool asJpeg, int quality)
{
  gchar* buffer = nullptr;
  gsize size = 0;
  const std::string qualityText = std::to_string(quality);
  const gboolean saved = asJpeg ? gdk_pixbuf_save_to_buffer(image, &buffer, &size, "jpeg", nullptr, "quality",
                                                            qualityText.c_str(), nullptr)
                                : gdk_pixbuf_save_to_buffer(image, &buffer, &size, "png", nullptr, nullptr);
  if (!saved)
    return std::nullopt;
  std::string url = dataUrl(asJpeg ? "image/jpeg" : "image/png", buffer, size);
  g_free(buffer);
  return url;
}

// Decodes with the decoder of the declared type only, never one picked by sniffing the bytes (the
// less-travelled decoders are where the bugs are), and stops at the header of an image whose pixels
// would take more than the limit: a small compressed file can declare a gigantic picture.
[[nodiscard]] Result<GObjectPtr<GdkPixbuf>> decodeWithinLimit(std::string_view mimeType,
                                                              std::string_view content)
{
  GError* error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(
      gdk_pixbuf_loader_new_with_mime_type(std::string(mimeType).c_str(), &error));
  if (!loader) {
    g_clear_error(&error);
    return fail("failed");
  }
  bool tooLarge = false;
  g_signal_connect(loader.get(), "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* loader, int width, int height, gpointer tooLarge) {
                     // Computed in 64 bits so large sides cannot overflow an int. For example,
                     // 5000×5000 needs 100,000,000 bytes, over the 67,108,864 limit, while
                     // 4000×4000 needs 64,000,000 and passes. A zero or negative side counts as
                     // too large.
                     const auto bytes = std::int64_t{width} * height * 4;
                     if (width > 0 && height > 0 && bytes <= logoPixelBytesLimit)
                       return;
                     *static_cast<bool*>(tooLarge) = true;
                     // A size of zero tells the decoder to allocate nothing more and give up.
                     gdk_pixbuf_loader_set_size(loader, 0, 0);
                   }),
                   &tooLarge);
  // A failed write is only remembered here, so the loader is still closed below.
  const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(content.data()),
                                               content.size(), &error);
  g_clear_error(&error);
  // Closed in any case: a loader must be closed before it goes.
  const bool loaded = gdk_pixbuf_loader_close(loader.get(), &error) && written;
  g_clear_error(&error);
  // Checked before the pixbuf, so an image stopped at its header is reported as
  // tooLargeAfterResize rather than failed, whatever the loader returned.
  if (tooLarge)
    return fail("tooLargeAfterResize");
  GdkPixbuf* image = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!image)
    return fail("failed");
  // The loader owns its pixbuf; the extra reference keeps the image alive after the loader is
  // released on return.
  return GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(image)));
}

} // namespace

[[nodiscard]] Result<std::string> acceptLogo(std::string_view mimeType, std::string_view content)
{
  if (mimeType != "image/png" && mimeType != "image/jpeg" && mimeType != "image/svg+xml")
    return fail("invalidType");
  // Inputs over 2,097,152 bytes are refused before any base64 work.
  if (content.size() > logoInputLimit)
    return fail("inputTooLarge");
  std::string url = dataUrl(mimeType, content.data(), content.size());
  // Base64 grows the data by four thirds. With the 22-character PNG prefix, files up to roughly
  // 24,500 bytes fit within 32,768 characters and pass through untouched.
  if (url.size() <= logoDataUrlLimit)
    return url;
  // An SVG is never rasterised, so one that is too large has no smaller form to try.
  if (mimeType == "image/svg+xml")
    return fail("tooLargeAfterResize");

  auto decoded = decodeWithinLimit(mimeType, content);
  if (!decoded)
    return std::unexpected(decoded.error());
  GdkPixbuf* source = decoded->get();

  const int sourceWidth = gdk_pixbuf_get_width(source);
  const int sourceHeight = gdk_pixbuf_get_height(source);
  // For example, 1600×900 gives fit 0.4 and so 640×360, while 300×200 keeps fit 1.0 and is never
  // enlarged. The max(1, …) keeps a thin side from rounding to zero: 5000×3 becomes 640×1.
  const double fit = std::min(1.0, 640.0 / std::max(sourceWidth, sourceHeight));
  int width = std::max(1, static_cast<int>(std::lround(sourceWidth * fit)));
  int height = std::max(1, static_cast<int>(std::lround(sourceHeight * fit)));
  const bool asJpeg = mimeType == "image/jpeg";
  for (int attempt = 0; attempt < 8; ++attempt) {
    GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(source, width, height, GDK_INTERP_BILINEAR));
    if (!scaled)
      return fail("failed");
    // JPEG quality runs 90, 84, 78, 72, 66, 60, then stays clamped at 55 for the last two rounds.
    const double quality = std::max(0.55, 0.9 - 0.06 * attempt);
    const auto encoded = encode(scaled.get(), asJpeg, static_cast<int>(std::lround(quality * 100)));
    if (!encoded)
      return fail("failed");
    if (encoded->size() <= logoDataUrlLimit)
      return *encoded;
    // Each round shrinks both sides to 80%: 640×360, then 512×288, then 410×230. Every round
    // scales from the decoded source, so losses do not compound.
    width = std::max(1, static_cast<int>(std::lround(width * 0.8)));
    height = std::max(1, static_cast<int>(std::lround(height * 0.8)));
  }
  return fail("tooLargeAfterResize");
}

Reply handle(AppContext&, const c::CoreAcceptLogo& command)
{
  // Base64 that does not decode is reported as `failed`, like an undecodable image.
  const auto content = decodeBase64(command.contentBase64);
  if (!content)
    return refusal(fail("failed").error());
  const auto accepted = acceptLogo(command.mimeType, *content);
  if (!accepted)
    return refusal(accepted.error());
  return Reply::success(toJson(replies::LogoResult{.dataUrl = *accepted}));
}

} // namespace tallyhour::shell
