#pragma once

#include "billing/document/document_style.hpp"
#include "billing/pdf/pdf_writer.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::document {

// The bytes of a font file of the program's assets by file name; nullopt when it has none.
using FontFiles = std::function<std::optional<std::string_view>(std::string_view fileName)>;
// The fonts compiled into the program.
FontFiles embeddedFontFiles();

enum class Align { left, right };

// One piece of a text prepared for wrapping: a word, or the part of a word after a hyphen or en
// dash, which is glued to the piece before it.
struct TextPiece {
  std::string text;
  bool glued = false;
};
// Parts of a text that a line never breaks inside, at a blank or a hyphen alike: numbers, IBANs,
// payment references, amounts and dates, which a reader copies or types as one.
using KeepWhole = std::span<const std::string>;
std::vector<TextPiece> wrapPieces(std::string_view text, KeepWhole keepWhole = {});

// An A4 document with the document font family registered, and text operations in the type
// styles: every y is the top of a line box.
class DocumentCanvas {
public:
  static constexpr const char* family = "TallyhourInvoice";

  // Fails with `fontUnavailable` ("Rechnungsschrift nicht ladbar: {file}") when a font file is
  // missing or unusable.
  [[nodiscard]] static Result<DocumentCanvas> create(const FontFiles& fonts = embeddedFontFiles());

  PdfDocument& pdf() { return pdf_; }

  // The text as drawn in the style (capitals for upper styles).
  static std::string shown(std::string_view text, const TextStyle& style);
  // Measured width plus the letter spacing of every character.
  double width(std::string_view text, const TextStyle& style);
  void draw(std::string_view text, double x, double y, const TextStyle& style, Align align = Align::left);
  std::vector<std::string> wrap(std::string_view text, double maxWidth, const TextStyle& style,
                                KeepWhole keepWhole = {});
  // Draws the text wrapped line under line; returns its height.
  double drawWrapped(std::string_view text, double x, double y, double maxWidth, const TextStyle& style,
                     Align align = Align::left, KeepWhole keepWhole = {});
  double wrappedHeight(std::string_view text, double maxWidth, const TextStyle& style,
                       KeepWhole keepWhole = {});
  // The text, or as much of it as fits with "…" appended.
  std::string shorten(std::string_view text, double maxWidth, const TextStyle& style);

  // A rule in the flow of the page: drawn half a pixel below y; returns y advanced by one pixel.
  double flowRule(double y, double x1, double x2, Rgb colour, double widthPt);
  // A rule at exactly y.
  void rule(double y, double x1, double x2, Rgb colour, double widthPt);

private:
  explicit DocumentCanvas(PdfDocument pdf) : pdf_(std::move(pdf)) {}
  void use(const TextStyle& style);

  PdfDocument pdf_;
};

} // namespace tallyhour::document
