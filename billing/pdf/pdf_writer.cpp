/*
 * Draws A4 pages in millimetres with cairo and writes them as one PDF. Each page is a recording
 * surface with its own context, scaled so that user units are millimetres, and drawing calls go to
 * the current page. Fonts are cached per family, style and size. finish replays every recording
 * onto a PDF surface streamed into a string, then frees everything. registerFont must precede
 * setFont for that family, and setFont any text call.
 */
#include "billing/pdf/pdf_writer.hpp"

#include "billing/pdf/font_faces.hpp"
#include "billing/pdf/image_data.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cassert>
#include <cstdint>

namespace tallyhour {
namespace {

// 72 points per inch over 25.4 mm per inch, about 2.835 points per mm.
constexpr double pointsPerMm = 72 / 25.4;

// Whole characters (code points) of a UTF-8 text.
std::size_t characterCount(std::string_view text, std::size_t limit)
{
  std::size_t count = 0;
  for (std::size_t i = 0; i < limit && i < text.size(); ++i) {
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx) among the first `limit`
    // bytes, so "é" (C3 A9) counts once.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
      ++count;
  }
  return count;
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length)
{
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

} // namespace

void PdfImage::Release::operator()(cairo_surface_t* surface) const
{
  cairo_surface_destroy(surface);
}

Result<PdfImage> PdfImage::fromDataUrl(std::string_view url)
{
  cairo_surface_t* surface = TRY(decodeImageDataUrl(url));
  return PdfImage(surface);
}

int PdfImage::widthPx() const
{
  return cairo_image_surface_get_width(surface_.get());
}

int PdfImage::heightPx() const
{
  return cairo_image_surface_get_height(surface_.get());
}

PdfDocument::PdfDocument()
{
  addPage();
}

PdfDocument::~PdfDocument()
{
  release();
}

PdfDocument::PdfDocument(PdfDocument&& other) noexcept
    : faces_(std::move(other.faces_)), scaledFonts_(std::move(other.scaledFonts_)), font_(other.font_),
      pages_(std::move(other.pages_)), current_(other.current_)
{
  // Emptying the source keeps its destructor from releasing handles that now belong to this
  // document. faces_ need no such care, since the faces belong to the process-wide cache.
  other.scaledFonts_.clear();
  other.pages_.clear();
  other.font_ = nullptr;
}

PdfDocument& PdfDocument::operator=(PdfDocument&& other) noexcept
{
  if (this != &other) {
    // The self-check above keeps release from destroying the very pages about to be taken over.
    release();
    faces_ = std::move(other.faces_);
    scaledFonts_ = std::move(other.scaledFonts_);
    font_ = other.font_;
    pages_ = std::move(other.pages_);
    current_ = other.current_;
    other.scaledFonts_.clear();
    other.pages_.clear();
    other.font_ = nullptr;
  }
  return *this;
}

void PdfDocument::release()
{
  // font_ points into this cache, so it is cleared along with it.
  for (auto& [key, font] : scaledFonts_)
    cairo_scaled_font_destroy(font);
  scaledFonts_.clear();
  for (Page& page : pages_) {
    cairo_destroy(page.context);
    cairo_surface_destroy(page.recording);
  }
  pages_.clear();
  font_ = nullptr;
}

Result<void> PdfDocument::registerFont(const std::string& family, FontStyle style, std::string_view bytes)
{
  // On failure TRY returns the error and the map is left unchanged; registering the same family
  // and style again replaces the face.
  faces_[{family, style}] = TRY(sharedFontFace(bytes));
  return {};
}

void PdfDocument::addPage()
{
  // The recording is bounded to A4 in points, while the context's scale below lets callers draw in
  // mm.
  const cairo_rectangle_t extents{0, 0, pageWidth * pointsPerMm, pageHeight * pointsPerMm};
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_t* context = cairo_create(recording);
  cairo_scale(context, pointsPerMm, pointsPerMm);
  pages_.push_back({recording, context});
  current_ = pageCount() - 1;
}

void PdfDocument::setPage(int index)
{
  assert(index >= 0 && index < pageCount() && "no such page");
  current_ = index;
}

void PdfDocument::setFont(const std::string& family, FontStyle style, double sizePt)
{
  const auto key = std::tuple{family, style, sizePt};
  if (const auto known = scaledFonts_.find(key); known != scaledFonts_.end()) {
    font_ = known->second;
    return;
  }
  const auto face = faces_.find({family, style});
  assert(face != faces_.end() && "font family not registered");
  cairo_matrix_t fontMatrix;
  // The font matrix is in user units, which are mm, so 10 pt becomes 10 / 2.835 ≈ 3.53 mm. The ctm
  // matches the page contexts' scale, so the font is built for the device size it is drawn at, and
  // its advances come out in mm.
  cairo_matrix_init_scale(&fontMatrix, sizePt / pointsPerMm, sizePt / pointsPerMm);
  cairo_matrix_t ctm;
  cairo_matrix_init_scale(&ctm, pointsPerMm, pointsPerMm);
  cairo_font_options_t* options = cairo_font_options_create();
  // Unhinted metrics: widths measured here are the widths the viewer lays out at any zoom.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  font_ = cairo_scaled_font_create(face->second, &fontMatrix, &ctm, options);
  cairo_font_options_destroy(options);
  scaledFonts_.emplace(key, font_);
}

double PdfDocument::textWidth(std::string_view text) const
{
  assert(font_ && "no font set");
  if (text.empty())
    return 0;
  // cairo needs a NUL-terminated string, which a string_view does not promise.
  const std::string copy(text);
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(font_, copy.c_str(), &extents);
  return extents.x_advance;
}

void PdfDocument::text(std::string_view text, double x, double baselineY, double spacing, Rgb colour)
{
  assert(font_ && "no font set");
  if (text.empty())
    return;
  cairo_glyph_t* glyphs = nullptr;
  int glyphCount = 0;
  cairo_text_cluster_t* clusters = nullptr;
  int clusterCount = 0;
  cairo_text_cluster_flags_t flags{};
  // Glyphs are positioned from (x, baselineY); if the text cannot be turned into glyphs, nothing
  // is drawn.
  if (cairo_scaled_font_text_to_glyphs(font_, x, baselineY, text.data(), static_cast<int>(text.size()),
                                       &glyphs, &glyphCount, &clusters, &clusterCount,
                                       &flags) != CAIRO_STATUS_SUCCESS)
    return;
  if (spacing != 0) {
    // Every glyph of a cluster moves by the spacing of the characters before the cluster.
    std::size_t byte = 0;
    int glyph = 0;
    for (int c = 0; c < clusterCount; ++c) {
      // With spacing 0.5 and the text "AB", A stays put and B moves 0.5 mm; all glyphs of one
      // cluster move together.
      const double shift = spacing * static_cast<double>(characterCount(text, byte));
      for (int g = 0; g < clusters[c].num_glyphs; ++g)
        glyphs[glyph + g].x += shift;
      glyph += clusters[c].num_glyphs;
      byte += static_cast<std::size_t>(clusters[c].num_bytes);
    }
  }
  cairo_t* cr = context();
  cairo_set_scaled_font(cr, font_);
  // cairo takes channels from 0 to 1, hence the division of the 0–255 values.
  cairo_set_source_rgb(cr, colour.red / 255, colour.green / 255, colour.blue / 255);
  // Passing the text and clusters along with the glyphs lets the PDF keep the text behind each
  // glyph.
  cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs, glyphCount, clusters,
                         clusterCount, flags);
  cairo_glyph_free(glyphs);
  cairo_text_cluster_free(clusters);
}

void PdfDocument::line(double x1, double y1, double x2, double y2, Rgb colour, double widthPt)
{
  cairo_t* cr = context();
  cairo_set_source_rgb(cr, colour.red / 255, colour.green / 255, colour.blue / 255);
  // The width is given in points but user units are mm, so 0.5 pt becomes about 0.18 mm. Butt caps
  // end the line exactly at its end points.
  cairo_set_line_width(cr, widthPt / pointsPerMm);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
}

void PdfDocument::image(const PdfImage& image, double x, double y, double width, double height)
{
  // Guards the division by the pixel size below.
  if (image.widthPx() <= 0 || image.heightPx() <= 0)
    return;
  cairo_t* cr = context();
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // One pixel becomes width / widthPx mm, so a 400-pixel-wide image at 40 mm gives 0.1 mm per
  // pixel. save and restore keep this transform off later drawing.
  cairo_scale(cr, width / image.widthPx(), height / image.heightPx());
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

Result<std::string> PdfDocument::finish()
{
  std::string bytes;
  cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(appendToString, &bytes, pageWidth * pointsPerMm,
                                                             pageHeight * pointsPerMm);
  cairo_t* cr = cairo_create(pdf);
  // The recordings hold device units (points), so each is replayed unscaled at the origin as one
  // PDF page.
  for (const Page& page : pages_) {
    cairo_set_source_surface(cr, page.recording, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing flushes the remaining output into bytes, and only then is the status read.
  cairo_surface_finish(pdf);
  const cairo_status_t status = cairo_surface_status(pdf);
  cairo_surface_destroy(pdf);
  // Released before the status check, so the document is empty whether or not writing failed.
  release();
  if (status != CAIRO_STATUS_SUCCESS)
    return fail("pdfWriteFailed", cairo_status_to_string(status));
  return bytes;
}

} // namespace tallyhour
