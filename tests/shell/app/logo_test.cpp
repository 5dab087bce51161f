#include "shell/app/logo.hpp"
#include "shell/gobject_ptr.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>

namespace tallyhour::shell {
namespace {

// A gradient with some noise: large as a file, yet compressible once it is smaller.
std::string noiseImage(int width, int height, const char* type, int noise = 24)
{
  GObjectPtr<GdkPixbuf> image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  std::mt19937 random(7);
  guchar* pixels = gdk_pixbuf_get_pixels(image.get());
  const int stride = gdk_pixbuf_get_rowstride(image.get());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x) {
      pixels[y * stride + x] = static_cast<guchar>((x / 3 + y) % 200 + static_cast<int>(random() % noise));
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(image.get(), &buffer, &size, type, nullptr, nullptr));
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

std::pair<int, int> decodedSize(const std::string& dataUrl)
{
  const auto comma = dataUrl.find(',');
  gsize size = 0;
  guchar* bytes = g_base64_decode(dataUrl.c_str() + comma + 1, &size);
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_write(loader.get(), bytes, size, nullptr);
  gdk_pixbuf_loader_close(loader.get(), nullptr);
  g_free(bytes);
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return image ? std::pair{gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image)} : std::pair{0, 0};
}

std::uint32_t crc32(std::string_view bytes)
{
  std::uint32_t crc = 0xFFFFFFFF;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

std::string bigEndian(std::uint32_t value)
{
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

std::string pngChunk(std::string_view type, std::string_view data)
{
  const std::string typed = std::string(type) + std::string(data);
  return bigEndian(static_cast<std::uint32_t>(data.size())) + typed + bigEndian(crc32(typed));
}

// A well-formed PNG header that declares `width` × `height` pixels, padded with a text chunk past the
// size below which a logo is kept undecoded, and the start of its pixel data (the decoder reports
// the size once it reaches that), which ends after a few bytes.
std::string pngDeclaring(std::uint32_t width, std::uint32_t height)
{
  const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) +
         pngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(40'000, 'x')) +
         pngChunk("IDAT", std::string("\x78\x9c\x63\x60", 4)) + pngChunk("IEND", "");
}

TEST(Logo, AnImageWhosePixelsWouldTakeMoreThanTheLimitIsRefusedFromItsHeader)
{
  // 4,096 × 4,097 × 4 bytes is just over 64 MiB; the file itself is 40 KB.
  const auto huge = acceptLogo("image/png", pngDeclaring(4096, 4097));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().code, "tooLargeAfterResize");
  const auto gigantic = acceptLogo("image/png", pngDeclaring(60'000, 60'000));
  ASSERT_FALSE(gigantic);
  EXPECT_EQ(gigantic.error().code, "tooLargeAfterResize");
  // Just within the limit the header passes and decoding fails on the missing pixels instead.
  const auto within = acceptLogo("image/png", pngDeclaring(4096, 4096));
  ASSERT_FALSE(within);
  EXPECT_EQ(within.error().code, "failed");
}

TEST(Logo, TheDeclaredTypeChoosesTheDecoder)
{
  // A JPEG file declared as PNG is not handed to the JPEG decoder.
  const auto mislabelled = acceptLogo("image/png", noiseImage(900, 900, "jpeg"));
  ASSERT_FALSE(mislabelled);
  EXPECT_EQ(mislabelled.error().code, "failed");
}

TEST(Logo, SmallFilesAreKeptAsTheyAre)
{
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'/>";
  const auto accepted = acceptLogo("image/svg+xml", svg);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(*accepted, "data:image/svg+xml;base64,PHN2ZyB4bWxucz0naHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmcnLz4=");
}

TEST(Logo, LargeRasterImagesAreShrunkUntilTheyFit)
{
  const auto png = acceptLogo("image/png", noiseImage(1200, 600, "png"));
  ASSERT_TRUE(png) << png.error().code;
  EXPECT_TRUE(png->starts_with("data:image/png;base64,"));
  EXPECT_LE(png->size(), logoDataUrlLimit);
  const auto [width, height] = decodedSize(*png);
  EXPECT_LE(width, 640);
  EXPECT_EQ(width, height * 2) << "the aspect ratio is kept";

  const auto jpeg = acceptLogo("image/jpeg", noiseImage(900, 900, "jpeg"));
  ASSERT_TRUE(jpeg) << jpeg.error().code;
  EXPECT_TRUE(jpeg->starts_with("data:image/jpeg;base64,"));
  EXPECT_LE(jpeg->size(), logoDataUrlLimit);
}

TEST(Logo, RefusalsCarryTheirCodes)
{
  struct Case {
    const char* type;
    std::string content;
    const char* code;
  };
  const Case cases[] = {
      {"image/gif", "GIF89a", "invalidType"},
      {"image/png", std::string(logoInputLimit + 1, 'x'), "inputTooLarge"},
      {"image/svg+xml", "<svg>" + std::string(40'000, ' ') + "</svg>", "tooLargeAfterResize"},
      {"image/png", std::string(40'000, 'x'), "failed"},
      {"image/png", noiseImage(700, 700, "png", 256), "tooLargeAfterResize"},
  };
  for (const auto& c : cases) {
    const auto result = acceptLogo(c.type, c.content);
    ASSERT_FALSE(result) << c.code;
    EXPECT_EQ(result.error().code, c.code);
  }
  // Exactly 2 MiB is still accepted for processing.
  const auto atLimit = acceptLogo("image/svg+xml", std::string(logoInputLimit, ' '));
  ASSERT_FALSE(atLimit);
  EXPECT_EQ(atLimit.error().code, "tooLargeAfterResize");
}

} // namespace
} // namespace tallyhour::shell
