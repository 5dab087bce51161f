/*
 * Wraps a PdfDocument that has a regular and a bold face registered under one family, and does all
 * text work in TextStyles. Widths add letter spacing per code point, and right alignment measures
 * first, then draws. Wrapping runs in two stages: wrapPieces cuts text at whitespace and after
 * dashes while respecting the parts kept whole, and wrap joins those pieces greedily into lines.
 * drawWrapped and wrappedHeight both go through wrap, so a measured height matches what gets
 * drawn.
 */
#include "billing/document/document_canvas.hpp"

#include "core/base/text.hpp"

#include <tallyhour/assets/embedded_fonts.hpp>

#include <algorithm>

namespace tallyhour::document {
namespace {

constexpr std::string_view regularFile = "NotoSans-Regular.ttf";
constexpr std::string_view boldFile = "NotoSans-Bold.ttf";
constexpr std::string_view enDash = "\u2013";
constexpr std::string_view ellipsis = "\u2026";

bool isSpace(char c)
{
  // Only ASCII whitespace counts as a break, so a no-break space never splits a word.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Removes the last character (code point) of a UTF-8 text.
void dropLastCharacter(std::string& text)
{
  // UTF-8 continuation bytes are 10xxxxxx. For "é" (C3 A9), the loop pops A9, then pops the lead
  // byte C3 and stops.
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((byte & 0xC0) != 0x80)
      return;
  }
}

std::size_t characterCount(std::string_view text)
{
  std::size_t count = 0;
  // Counts every byte that is not a continuation byte: "Grüße" is 7 bytes but gives 5.
  for (const char c : text)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

} // namespace

FontFiles embeddedFontFiles()
{
  return [](std::string_view fileName) -> std::optional<std::string_view> {
    for (const auto& [name, bytes] : assets::embeddedFonts()) {
      if (name == fileName)
        return bytes;
    }
    return std::nullopt;
  };
}

std::vector<TextPiece> wrapPieces(std::string_view text, KeepWhole keepWhole)
{
  // held[i]: a line may not break just before character i, which lies inside a part kept whole.
  std::vector<bool> held(text.size() + 1, false);
  // Each match marks held only at positions at+1 through at+size−1, so a line may still break
  // before or after the part. With "DE12 3456" at offset 5, positions 6 to 13 are held, and the
  // blank at 9 no longer ends a word.
  for (const std::string& whole : keepWhole) {
    if (whole.empty())
      continue;
    for (auto at = text.find(whole); at != std::string_view::npos; at = text.find(whole, at + 1))
      std::fill(held.begin() + static_cast<std::ptrdiff_t>(at + 1),
                held.begin() + static_cast<std::ptrdiff_t>(at + whole.size()), true);
  }
  std::vector<TextPiece> pieces;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isSpace(text[at]))
      ++at;
    std::size_t end = at;
    // A held blank does not end the word, so the kept part stays a single piece.
    while (end < text.size() && (!isSpace(text[end]) || held[end]))
      ++end;
    // This happens only when trailing whitespace ran to the end of the text.
    if (end == at)
      break;
    const std::string_view word = text.substr(at, end - at);
    std::size_t start = 0;
    for (std::size_t i = 0; i < word.size();) {
      const std::size_t dash = word[i] == '-' ? 1 : word.substr(i).starts_with(enDash) ? enDash.size() : 0;
      // A dash splits only when something follows it in the word and the next position is not
      // held. "Soll-Ist" gives "Soll-" and a glued "Ist", while a trailing "Soll-" stays whole.
      if (dash > 0 && i + dash < word.size() && !held[at + i + dash]) {
        pieces.push_back({std::string(word.substr(start, i + dash - start)), start > 0});
        start = i + dash;
      }
      i += dash > 0 ? dash : 1;
    }
    pieces.push_back({std::string(word.substr(start)), start > 0});
    at = end;
  }
  return pieces;
}

Result<DocumentCanvas> DocumentCanvas::create(const FontFiles& fonts)
{
  PdfDocument pdf;
  // Both faces go into the same family, and the first missing or rejected file returns the error.
  for (const auto& [file, style] :
       {std::pair{regularFile, FontStyle::normal}, std::pair{boldFile, FontStyle::bold}}) {
    const auto bytes = fonts(file);
    const auto unavailable = [&] {
      return fail("fontUnavailable", "Rechnungsschrift nicht ladbar: " + std::string(file));
    };
    if (!bytes)
      return unavailable();
    if (!pdf.registerFont(family, style, *bytes))
      return unavailable();
  }
  return DocumentCanvas(std::move(pdf));
}

std::string DocumentCanvas::shown(std::string_view text, const TextStyle& style)
{
  return style.upper ? upperGerman(text) : std::string(text);
}

void DocumentCanvas::use(const TextStyle& style)
{
  pdf_.setFont(family, style.bold ? FontStyle::bold : FontStyle::normal, style.sizePt);
}

double DocumentCanvas::width(std::string_view text, const TextStyle& style)
{
  use(style);
  const std::string drawn = shown(text, style);
  return pdf_.textWidth(drawn) + static_cast<double>(characterCount(drawn)) * style.spacingMm();
}

void DocumentCanvas::draw(std::string_view text, double x, double y, const TextStyle& style, Align align)
{
  if (text.empty())
    return;
  const std::string drawn = shown(text, style);
  // width() gets the raw text because it applies shown() itself.
  const double left = align == Align::right ? x - width(text, style) : x;
  // This is needed even though width() also sets the font, since the left-aligned path never calls
  // width().
  use(style);
  const Rgb& colour = style.colour;
  pdf_.text(drawn, left, y + style.baselineOffset(), style.spacingMm(), colour);
}

std::vector<std::string> DocumentCanvas::wrap(std::string_view text, double maxWidth, const TextStyle& style,
                                              KeepWhole keepWhole)
{
  std::vector<std::string> lines;
  for (TextPiece& piece : wrapPieces(text, keepWhole)) {
    if (!lines.empty()) {
      // A glued piece joins without a blank. The 0.01 tolerance absorbs rounding, and a piece
      // wider than maxWidth still goes on its own line unbroken.
      std::string candidate = lines.back() + (piece.glued ? "" : " ") + piece.text;
      if (width(candidate, style) <= maxWidth + 0.01) {
        lines.back() = std::move(candidate);
        continue;
      }
    }
    lines.push_back(std::move(piece.text));
  }
  return lines;
}

double DocumentCanvas::drawWrapped(std::string_view text, double x, double y, double maxWidth,
                                   const TextStyle& style, Align align, KeepWhole keepWhole)
{
  const std::vector<std::string> lines = wrap(text, maxWidth, style, keepWhole);
  for (std::size_t i = 0; i < lines.size(); ++i)
    draw(lines[i], x, y + static_cast<double>(i) * style.lineHeight(), style, align);
  // Text that is empty or only whitespace yields no lines and a height of 0.
  return static_cast<double>(lines.size()) * style.lineHeight();
}

double DocumentCanvas::wrappedHeight(std::string_view text, double maxWidth, const TextStyle& style,
                                     KeepWhole keepWhole)
{
  return static_cast<double>(wrap(text, maxWidth, style, keepWhole).size()) * style.lineHeight();
}

std::string DocumentCanvas::shorten(std::string_view text, double maxWidth, const TextStyle& style)
{
  if (width(text, style) <= maxWidth)
    return std::string(text);
  std::string kept(text);
  // Characters are dropped until the kept text plus "…" fits. If nothing fits, only "…" is
  // returned, even if it is wider than maxWidth.
  while (!kept.empty() && width(kept + std::string(ellipsis), style) > maxWidth)
    dropLastCharacter(kept);
  // Trailing blanks are trimmed so "…" never follows a gap.
  while (!kept.empty() && isSpace(kept.back()))
    kept.pop_back();
  return kept + std::string(ellipsis);
}

double DocumentCanvas::flowRule(double y, double x1, double x2, Rgb colour, double widthPt)
{
  // The line is centred half a pixel below y, so the one-pixel advance returned clears it.
  rule(y + px / 2, x1, x2, colour, widthPt);
  return y + px;
}

void DocumentCanvas::rule(double y, double x1, double x2, Rgb colour, double widthPt)
{
  pdf_.line(x1, y, x2, y, colour, widthPt);
}

} // namespace tallyhour::document
