#pragma once

#include "core/base/error.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using cairo_t = struct _cairo;
using cairo_surface_t = struct _cairo_surface;
using cairo_scaled_font_t = struct _cairo_scaled_font;
using cairo_font_face_t = struct _cairo_font_face;

namespace tallyhour {

// Colour channels 0–255.
struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
};

enum class FontStyle { normal, bold };

// An image ready to be placed, with its size in pixels. PNG pixels are embedded compressed, JPEG
// data as it is.
class PdfImage {
public:
  // From a `data:image/png;base64,…` or `data:image/jpeg;base64,…` URL; anything else (another type,
  // broken Base64, an undecodable image) is refused with `imageUnreadable`.
  [[nodiscard]] static Result<PdfImage> fromDataUrl(std::string_view url);

  int widthPx() const;
  int heightPx() const;
  cairo_surface_t* surface() const { return surface_.get(); }

private:
  struct Release {
    void operator()(cairo_surface_t* surface) const;
  };
  explicit PdfImage(cairo_surface_t* surface) : surface_(surface, Release{}) {}
  std::shared_ptr<cairo_surface_t> surface_;
};

// A PDF of A4 portrait pages drawn in millimetres from the top-left corner. Pages can be revisited
// until the document is finished (footers are drawn once the page count is known), so each page is
// recorded first and written when the document is finished. Text is kept as text with its fonts
// embedded, so the file stays searchable.
class PdfDocument {
public:
  static constexpr double pageWidth = 210;
  static constexpr double pageHeight = 297;

  PdfDocument();
  ~PdfDocument();
  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;

  // Registers a TrueType font under a family name and style; `fontUnreadable` when the bytes are no
  // usable font. Fonts made from the same bytes are parsed once per process and shared.
  [[nodiscard]] Result<void> registerFont(const std::string& family, FontStyle style, std::string_view bytes);

  // Adds a page after the last one and makes it current; the document starts with one page.
  void addPage();
  // Makes the page with the 0-based index current.
  void setPage(int index);
  int pageCount() const { return static_cast<int>(pages_.size()); }
  int currentPage() const { return current_; }

  // The font for the following text; the family must be registered (a programming error otherwise).
  void setFont(const std::string& family, FontStyle style, double sizePt);
  // The advance width of the text in the current font, in mm.
  double textWidth(std::string_view text) const;
  // Draws the text with its baseline at y, each character followed by `spacing` mm more.
  void text(std::string_view text, double x, double baselineY, double spacing, Rgb colour);
  void line(double x1, double y1, double x2, double y2, Rgb colour, double widthPt);
  // Places the image with its top-left corner at (x, y) scaled to width × height mm.
  void image(const PdfImage& image, double x, double y, double width, double height);

  // The finished file; the document is empty afterwards.
  [[nodiscard]] Result<std::string> finish();

private:
  struct Page {
    cairo_surface_t* recording = nullptr;
    cairo_t* context = nullptr;
  };
  cairo_t* context() const { return pages_[static_cast<std::size_t>(current_)].context; }
  void release();

  std::map<std::pair<std::string, FontStyle>, cairo_font_face_t*> faces_;
  std::map<std::tuple<std::string, FontStyle, double>, cairo_scaled_font_t*> scaledFonts_;
  cairo_scaled_font_t* font_ = nullptr;
  std::vector<Page> pages_;
  int current_ = 0;
};

} // namespace tallyhour
