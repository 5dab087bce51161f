#include "billing/document/document_table.hpp"
#include "billing/pdf/image_data.hpp"

#include <gtest/gtest.h>

namespace tallyhour::document {
namespace {

DocumentCanvas canvas()
{
  auto created = DocumentCanvas::create();
  EXPECT_TRUE(created.has_value());
  return std::move(*created);
}

TEST(DocumentTextTest, SplitsWordsAfterHyphensAndEnDashesAndGluesThePieces)
{
  const struct {
    const char* text;
    std::vector<std::pair<std::string, bool>> pieces;
  } cases[] = {
      {"  two\twords \n", {{"two", false}, {"words", false}}},
      {"front-end work", {{"front-", false}, {"end", true}, {"work", false}}},
      {"2025–2026", {{"2025–", false}, {"2026", true}}},
      {"trailing- -alone a--b",
       {{"trailing-", false}, {"-", false}, {"alone", true}, {"a-", false}, {"-", true}, {"b", true}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, bool>> pieces;
    for (const TextPiece& piece : wrapPieces(c.text))
      pieces.emplace_back(piece.text, piece.glued);
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
}

TEST(DocumentTextTest, WrapsGreedilyWithoutSpacesAtGluedPieces)
{
  DocumentCanvas page = canvas();
  const TextStyle& style = styles::payment;
  const double word = page.width("front-", style);
  // Room for "front-end" but not for "front-end work".
  const double width = page.width("front-end", style) + 0.005;
  EXPECT_EQ(page.wrap("front-end work", width, style), (std::vector<std::string>{"front-end", "work"}));
  EXPECT_EQ(page.wrap("front-end", word, style), (std::vector<std::string>{"front-", "end"}));
  // A piece wider than the width stays whole on its own line.
  EXPECT_EQ(page.wrap("a Donaudampfschifffahrt b", 5, style),
            (std::vector<std::string>{"a", "Donaudampfschifffahrt", "b"}));
  EXPECT_DOUBLE_EQ(page.wrappedHeight("a b", 5, style), 2 * style.lineHeight());
  EXPECT_TRUE(page.wrap(" ", 50, style).empty());
}

TEST(DocumentTextTest, ShortensWithAnEllipsisAndMeasuresLetterSpacing)
{
  DocumentCanvas page = canvas();
  const TextStyle& style = styles::foot;
  EXPECT_EQ(page.shorten("short", 50, style), "short");
  const std::string shortened =
      page.shorten("Ada Consulting and Partners", page.width("Ada Consulting …", style), style);
  EXPECT_EQ(shortened, "Ada Consulting…");
  EXPECT_LE(page.width(shortened, style), page.width("Ada Consulting …", style));

  // Upper styles are measured in capitals with the spacing of every character.
  const TextStyle plain{9, false, secondary, 1.45, true, 0};
  EXPECT_NEAR(page.width("straße", styles::tableHead), page.width("STRASSE", plain) + 7 * 0.03 * 9 * pt,
              1e-9);
  EXPECT_DOUBLE_EQ(styles::metaValue.baselineOffset(), 9.5 * pt * ((1.45 - 1.362) / 2 + 1.069));
}

TEST(DocumentTableTest, HandsSpareWidthToColumnsWithoutPercentage)
{
  DocumentCanvas page = canvas();
  Table table{10,
              std::nullopt,
              {{0.08}, {0.22}, {}, {std::nullopt, true, true}},
              {"Item", "Activity", "Description", "h"},
              {{"1", "Design", "Short", "1.00"}},
              {}};
  const std::vector<double> widths = tableColumnWidths(page, table);
  ASSERT_EQ(widths.size(), 4U);
  EXPECT_NEAR(widths[0], 0.08 * 170, 1e-9);
  EXPECT_NEAR(widths[1], 0.22 * 170, 1e-9);
  double sum = 0;
  for (const double width : widths)
    sum += width;
  EXPECT_NEAR(sum, 170, 1e-9);
  // The spare width follows the natural widths of the free columns.
  const double natural2 =
      std::max(page.width("Description", styles::tableHead), page.width("Short", styles::tableBody(10))) +
      12 * pt;
  const double natural3 =
      std::max(page.width("h", styles::tableHead), page.width("1.00", styles::tableBody(10))) + 12 * pt;
  EXPECT_NEAR(widths[2] / widths[3], natural2 / natural3, 1e-6);
}

TEST(DocumentTableTest, TakesExcessFromFreeColumnsFirstDownToTheirLongestPiece)
{
  DocumentCanvas page = canvas();
  const std::string longText(20, 'x');
  std::string sentence;
  for (int i = 0; i < 12; ++i)
    sentence += longText + " ";
  Table table{10,
              std::nullopt,
              {{0.3}, {}, {std::nullopt, false, true}},
              {"A", "B", "C"},
              {{"x", sentence, "1,234,567.00 €"}},
              {}};
  const std::vector<double> widths = tableColumnWidths(page, table);
  EXPECT_NEAR(widths[0], 0.3 * 170, 1e-9) << "the percentage column keeps its width";
  EXPECT_NEAR(widths[0] + widths[1] + widths[2], 170, 0.001);
  EXPECT_NEAR(widths[2], page.width("1,234,567.00 €", styles::tableBody(10)) + 12 * pt, 1e-9)
      << "never wrapped";
}

TEST(ImageDataTest, ReadsTheFrameSizeOfJpegData)
{
  // SOI, an APP0 segment, SOF0 with height 3 and width 2.
  const std::string jpeg(
      "\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x0B\x08\x00\x03\x00\x02\x01\x01\x11\x00", 21);
  const auto size = jpegPixelSize(jpeg);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 2);
  EXPECT_EQ(size->height, 3);
  for (const std::string& broken : {std::string("\xFF\xD8", 2), std::string("\x89PNG"), jpeg.substr(0, 14),
                                    std::string("\xFF\xD8\xFF\xDA\x00\x02", 6)})
    EXPECT_FALSE(jpegPixelSize(broken)) << broken.size();
  for (const char* url : {"data:image/gif;base64,R0lGOD==", "data:image/png,plain",
                          "data:image/png;base64,***", "https://example.com/logo.png"})
    EXPECT_EQ(decodeImageDataUrl(url).error().code, "imageUnreadable") << url;
}

} // namespace
} // namespace tallyhour::document
