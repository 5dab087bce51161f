/*
 * Draws the fixed blocks of a business document onto a DocumentCanvas, each block starting at a
 * given or top y and returning the y below it so the caller can stack them: letterhead, then
 * address and meta blocks on the first page, and a continuation header on later pages.
 * drawPageFooters has to run last, because it walks every existing page with setPage and needs the
 * final page count for the "page of total" text.
 */
#include "billing/document/document_blocks.hpp"

#include "core/base/join.hpp"

#include "core/base/text.hpp"

#include <algorithm>

namespace tallyhour::document {
namespace {

constexpr double logoMaxWidth = 65;
constexpr double logoMaxHeight = 24;
constexpr double addressWidth = 85;

struct PlacedLogo {
  PdfImage image;
  double width = 0;
  double height = 0;
};

// Only PNG and JPEG logos are drawn (an SVG one is not), never enlarged; a logo that cannot be read
// is left out.
std::optional<PlacedLogo> placedLogo(std::string_view logo)
{
  if (logo.empty())
    return std::nullopt;
  auto image = PdfImage::fromDataUrl(logo);
  if (!image || image->widthPx() <= 0 || image->heightPx() <= 0)
    return std::nullopt;
  const double width = image->widthPx() * px;
  const double height = image->heightPx() * px;
  // Scales down to fit the logo box but never up. For example, an image 130 wide and 12 high gives
  // min(1, 65/130, 24/12) = 0.5, so it is placed at 65 × 6.
  const double scale = std::min({1.0, logoMaxWidth / width, logoMaxHeight / height});
  return PlacedLogo{std::move(*image), width * scale, height * scale};
}

} // namespace

std::vector<std::string> addressLines(std::string_view address)
{
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The `<=` also visits the text after the last break, and the empty text, once; start = end + 1
  // then passes the size and ends the loop. "A\r\nB" gives the segments "A", "" and "B", and the
  // empty one is dropped.
  while (start <= address.size()) {
    std::size_t end = address.find_first_of("\r\n", start);
    if (end == std::string_view::npos)
      end = address.size();
    std::string line = trim(address.substr(start, end - start));
    if (!line.empty())
      lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

double drawLetterhead(DocumentCanvas& canvas, const Sender& sender)
{
  const auto logo = placedLogo(sender.logo);
  if (logo)
    canvas.pdf().image(logo->image, leftX, topY, logo->width, logo->height);
  // The sender column leaves the logo's width plus a 32 px gap free, so right-aligned lines stop
  // short of the logo.
  const double columnWidth = logo ? contentWidth - (logo->width + 32 * px) : contentWidth;
  double y = topY;
  const auto line = [&](std::string_view text, const TextStyle& style) {
    if (!text.empty())
      y += canvas.drawWrapped(text, rightX, y, columnWidth, style, Align::right);
  };
  line(sender.name, styles::senderName);
  for (const std::string& address : sender.addressLines)
    line(address, styles::sender);
  line(sender.phoneLine, styles::sender);
  line(sender.email, styles::sender);
  // The body starts below the taller of the text and the logo, at least 20 down, plus a gap of 10.
  // With 18 of text and a 24-high logo it starts at topY + 34.
  return topY + std::max({20.0, y - topY, logo ? logo->height : 0.0}) + 10;
}

double drawAddressBlock(DocumentCanvas& canvas, double y, const Sender& sender, const Recipient& recipient)
{
  // The small return line above the recipient is the sender's name and address joined by middle
  // dots, cut with "…" to the address width.
  std::vector<std::string> returnParts{sender.name};
  returnParts.insert(returnParts.end(), sender.addressLines.begin(), sender.addressLines.end());
  canvas.draw(canvas.shorten(joinNonEmpty(returnParts, " \u00b7 "), addressWidth, styles::returnLine), leftX,
              y, styles::returnLine);
  y += styles::returnLine.lineHeight() + 2 * pt;
  // The rule sits half a pixel below y, and the following advance of 8 + px clears it before the
  // recipient's name.
  canvas.rule(y + px / 2, leftX, leftX + addressWidth, lightRule, 0.5);
  y += 8 + px;
  if (!recipient.name.empty())
    y += canvas.drawWrapped(recipient.name, leftX, y, addressWidth, styles::recipientName);
  for (const std::string& line : recipient.addressLines)
    y += canvas.drawWrapped(line, leftX, y, addressWidth, styles::recipient);
  return y;
}

double drawMetaBlock(DocumentCanvas& canvas, double y, const Rows& rows)
{
  // The widest label + gap + value sets one shared label x, so all labels start in one column and
  // all values end at rightX.
  double widest = 0;
  for (const auto& [label, value] : rows)
    widest = std::max(widest,
                      canvas.width(label, styles::metaLabel) + 10 + canvas.width(value, styles::metaValue));
  const double labelX = rightX - widest;
  for (const auto& [label, value] : rows) {
    y += 0.5 * pt;
    canvas.draw(label, labelX, y, styles::metaLabel);
    canvas.draw(value, rightX, y, styles::metaValue, Align::right);
    y += styles::metaValue.lineHeight() + 0.5 * pt;
  }
  return y;
}

double drawContinuationHeader(DocumentCanvas& canvas, std::string_view label, std::string_view title,
                              const Rows& rows)
{
  double left = std::max(canvas.width(label, styles::pageLabel), canvas.width(title, styles::pageTitle));
  double right = 70;
  for (const auto& [rowLabel, value] : rows)
    right = std::max(right,
                     canvas.width(rowLabel, styles::metaLabel) + 8 + canvas.width(value, styles::metaValue));
  // If both columns and the 12 gap overflow, the right column gives up its proportional share of
  // the excess, though it never drops below 70, and the left column takes the rest. With left 120,
  // right 80 and a content width of 170, the excess is 42, right becomes max(70, 63.2) = 70 and
  // left becomes 88.
  if (left + right + 12 > contentWidth) {
    right = std::max(70.0, right - (left + right + 12 - contentWidth) * right / (left + right));
    left = contentWidth - 12 - right;
  }

  double rightY = topY;
  const double rightColumn = rightX - right;
  for (const auto& [rowLabel, value] : rows) {
    const double labelWidth = canvas.width(rowLabel, styles::metaLabel);
    canvas.draw(rowLabel, rightColumn, rightY, styles::metaLabel);
    const double valueHeight =
        canvas.drawWrapped(value, rightX, rightY, right - labelWidth - 8, styles::metaValue, Align::right);
    // The max keeps each row at least one line tall, even when the value wraps to no lines because
    // it is empty.
    rightY += std::max(valueHeight, styles::metaValue.lineHeight());
  }

  double leftY = topY;
  leftY += canvas.drawWrapped(label, leftX, leftY, left, styles::pageLabel);
  leftY += 1;
  leftY += canvas.drawWrapped(title, leftX, leftY, left, styles::pageTitle);

  // The rule goes 5 below whichever column ends lower.
  const double y = std::max(leftY, rightY) + 5;
  return canvas.flowRule(y, leftX, rightX, ink, 1) + 8;
}

void drawPageFooters(DocumentCanvas& canvas, std::string_view companyName,
                     const std::vector<std::string>& details, const PageText& pageText)
{
  PdfDocument& pdf = canvas.pdf();
  const int total = pdf.pageCount();
  const double y = contentLimit - styles::foot.lineHeight();
  std::string detailText;
  // Each detail carries its own " · " prefix, so the text can follow the name directly.
  for (const std::string& detail : details)
    detailText += " \u00b7 " + detail;
  for (int page = 0; page < total; ++page) {
    pdf.setPage(page);
    canvas.rule(y - 4 * pt - px / 2, leftX, rightX, lightRule, 0.5);
    const std::string number = pageText(page + 1, total);
    canvas.draw(number, rightX, y, styles::footPage, Align::right);
    // The name and details share a fixed left area of 162 minus the page number's width. A name
    // that alone is wider is shortened and the details are dropped; otherwise the details fill
    // what is left.
    const double space = 162 - canvas.width(number, styles::footPage);
    const double nameWidth = canvas.width(companyName, styles::footName);
    if (nameWidth > space) {
      canvas.draw(canvas.shorten(companyName, space, styles::footName), leftX, y, styles::footName);
      continue;
    }
    canvas.draw(companyName, leftX, y, styles::footName);
    canvas.draw(canvas.shorten(detailText, space - nameWidth, styles::foot), leftX + nameWidth, y,
                styles::foot);
  }
}

} // namespace tallyhour::document
