#include "shell/app/logo.hpp"
#include "shell/gobject_ptr.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <random>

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
