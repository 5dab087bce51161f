/*
 * Lays out and draws a table of texts across the content width of a business document page.
 * tableColumnWidths measures each column's head and body texts to get a natural, a minimal and a
 * wanted width, then widens or shrinks them to fit. layoutOf turns the widths into left edges
 * starting at leftX. drawTable draws the caption, head, body rows and foot rows top to bottom.
 * When a row would run into the footer band, it calls the caller's PageBreak and repeats the head
 * on the new page.
 */
#include "billing/document/document_table.hpp"

#include <algorithm>
#include <numeric>

namespace tallyhour::document {
namespace {

// The inset of text from each side of a cell. cellPadding counts both sides, so it is added to
// every measured text width and taken off the width given to wrapping.
constexpr double padding = 6 * pt;
constexpr double cellPadding = 2 * padding;

struct Layout {
  std::vector<double> x;
  std::vector<double> width;
};

Layout layoutOf(const std::vector<double>& widths)
{
  Layout layout{{}, widths};
  double x = leftX;
  for (const double width : widths) {
    layout.x.push_back(x);
    x += width;
  }
  return layout;
}

// A noWrap cell yields its whole text as one line, or no lines when empty, so it never wraps
// however narrow the column is.
std::vector<std::string> cellLines(DocumentCanvas& canvas, const std::string& text, const TableColumn& column,
                                   double width, const TextStyle& style)
{
  if (column.noWrap)
    return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
  return canvas.wrap(text, width - cellPadding, style);
}

// Takes up to `excess` from the columns picked, in proportion to what each can give above its minimum.
double shrink(std::vector<double>& widths, const std::vector<double>& minimal, double excess,
              const std::function<bool(std::size_t)>& picked)
{
  // Only the slack above each picked column's minimum counts. Example: widths 50 and 30, minima 40
  // and 10, excess 15 give available 30; the first column loses 15·10/30 = 5 and the second 10,
  // leaving 45 and 20 and returning 0. When the slack is smaller than the excess, every picked
  // column drops to its minimum and the rest is returned.
  double available = 0;
  for (std::size_t i = 0; i < widths.size(); ++i)
    available += picked(i) ? std::max(0.0, widths[i] - minimal[i]) : 0;
  // An excess of 0.001 mm or less is treated as already met.
  if (available <= 0 || excess <= 0.001)
    return excess;
  const double taken = std::min(excess, available);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (picked(i))
      widths[i] -= taken * std::max(0.0, widths[i] - minimal[i]) / available;
  }
  return excess - taken;
}

} // namespace

std::vector<double> tableColumnWidths(DocumentCanvas& canvas, const Table& table)
{
  const TextStyle body = styles::tableBody(table.fontSizePt);
  const std::size_t count = table.columns.size();
  std::vector<double> natural(count, 0);
  std::vector<double> minimal(count, 0);
  std::vector<double> wanted(count, 0);
  for (std::size_t c = 0; c < count; ++c) {
    const TableColumn& column = table.columns[c];
    // Head text is measured in the head style and body cells in the table's body style; a row
    // shorter than the column count adds nothing to the columns it lacks.
    double widest = c < table.head.size() ? canvas.width(table.head[c], styles::tableHead) : 0;
    double widestPiece = 0;
    if (!column.noWrap && c < table.head.size()) {
      for (const TextPiece& piece : wrapPieces(table.head[c]))
        widestPiece = std::max(widestPiece, canvas.width(piece.text, styles::tableHead));
    }
    for (const auto& row : table.rows) {
      if (c >= row.size())
        continue;
      widest = std::max(widest, canvas.width(row[c], body));
      if (!column.noWrap) {
        for (const TextPiece& piece : wrapPieces(row[c]))
          widestPiece = std::max(widestPiece, canvas.width(piece.text, body));
      }
    }
    natural[c] = widest + cellPadding;
    // A wrapping column can shrink to its widest single piece plus padding; a noWrap column cannot
    // go below its natural width.
    minimal[c] = column.noWrap ? natural[c] : widestPiece + cellPadding;
    wanted[c] = column.share ? std::max(minimal[c], *column.share * contentWidth) : natural[c];
  }

  std::vector<double> widths = wanted;
  const double total = std::accumulate(wanted.begin(), wanted.end(), 0.0);
  const auto free = [&](std::size_t c) { return !table.columns[c].share.has_value(); };
  // Spare width goes to the free columns in proportion to their natural widths. Only when every
  // column has a share does it go to all columns by their wanted widths. Example: free columns of
  // natural 30 and 50 plus a 0.2 share column (34) total 114; the 56 spare splits 21 and 35,
  // giving 51, 85 and 34, exactly 170.
  if (total <= contentWidth) {
    const double spare = contentWidth - total;
    double weightSum = 0;
    for (std::size_t c = 0; c < count; ++c)
      weightSum += free(c) ? natural[c] : 0;
    const bool byFree = weightSum > 0;
    if (!byFree)
      weightSum = total;
    // Every wanted width includes cellPadding, so weightSum is zero only for a table without
    // columns, which this condition skips.
    for (std::size_t c = 0; c < count && weightSum > 0; ++c) {
      const double weight = byFree ? (free(c) ? natural[c] : 0) : wanted[c];
      widths[c] += spare * weight / weightSum;
    }
    return widths;
  }
  // Overflow is taken from the free columns first, and only what they cannot give comes from share
  // columns; once both reach their minima the widths can still sum above contentWidth.
  double excess = total - contentWidth;
  excess = shrink(widths, minimal, excess, free);
  shrink(widths, minimal, excess, [&](std::size_t c) { return !free(c); });
  return widths;
}

double drawTable(DocumentCanvas& canvas, double y, const Table& table, const PageBreak& pageBreak)
{
  const TextStyle body = styles::tableBody(table.fontSizePt);
  const TextStyle footStyle = styles::tableFoot(table.fontSizePt);
  if (table.caption) {
    y += 2;
    y += canvas.drawWrapped(*table.caption, leftX, y, contentWidth, styles::caption);
    y += 2.5;
  }
  const Layout layout = layoutOf(tableColumnWidths(canvas, table));
  const std::size_t count = table.columns.size();

  // Right-aligned text ends one padding before the right edge of column `last`; left-aligned text
  // starts one padding after the left edge of column `first`. A body cell passes its own column
  // for both; a spanning foot cell passes its first and last.
  const auto drawLines = [&](const std::vector<std::string>& lines, std::size_t first, std::size_t last,
                             double top, const TextStyle& style, bool right) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const double lineY = top + static_cast<double>(i) * style.lineHeight();
      if (right)
        canvas.draw(lines[i], layout.x[last] + layout.width[last] - padding, lineY, style, Align::right);
      else
        canvas.draw(lines[i], layout.x[first] + padding, lineY, style);
    }
  };

  // The head's height is 8 pt plus the tallest wrapped head cell; with no head texts only the 8 pt
  // remains. It ends with a full-width ink rule and returns the y that flowRule gives back.
  const auto drawHead = [&](double top) {
    std::vector<std::vector<std::string>> lines(count);
    std::size_t most = 0;
    for (std::size_t c = 0; c < count && c < table.head.size(); ++c) {
      lines[c] = cellLines(canvas, table.head[c], table.columns[c], layout.width[c], styles::tableHead);
      most = std::max(most, lines[c].size());
    }
    for (std::size_t c = 0; c < count; ++c)
      drawLines(lines[c], c, c, top + 4 * pt, styles::tableHead, table.columns[c].alignRight);
    top += 8 * pt + static_cast<double>(most) * styles::tableHead.lineHeight();
    return canvas.flowRule(top, leftX, rightX, ink, 1);
  };

  // Foot rows are measured in advance so that the last body row is drawn only where the whole foot
  // fits beneath it. footHeight includes a px rule between consecutive foot rows.
  const double footRowHeight = 10 * pt + footStyle.lineHeight();
  const double footHeight = table.footRows.empty()
                                ? 0
                                : static_cast<double>(table.footRows.size()) * footRowHeight +
                                      static_cast<double>(table.footRows.size() - 1) * px;
  // The lowest y a row may reach: the content limit less the footer text line, its 4 pt gap, a
  // rule and 2 mm.
  const double bottom = contentLimit - styles::foot.lineHeight() - 4 * pt - px - 2;

  y = drawHead(y);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    std::vector<std::vector<std::string>> lines(count);
    // most starts at 1 so that an empty row still takes one line of height.
    std::size_t most = 1;
    for (std::size_t c = 0; c < count && c < row.size(); ++c) {
      lines[c] = cellLines(canvas, row[c], table.columns[c], layout.width[c], body);
      most = std::max(most, lines[c].size());
    }
    const double height = 8 * pt + static_cast<double>(most) * body.lineHeight();
    const bool last = r + 1 == table.rows.size();
    // The first row is drawn right below the head even if it overflows, so the head on the
    // starting page never stands without a row. Each later row needs room for its own rule, and
    // the last one needs room for the whole foot, so the totals never start a page alone.
    if (r > 0 && y + height + (last ? footHeight : px) > bottom)
      y = drawHead(pageBreak());
    for (std::size_t c = 0; c < count; ++c)
      drawLines(lines[c], c, c, y + 4 * pt, body, table.columns[c].alignRight);
    y += height;
    // Rows are separated by thin faint rules; the last row closes with the heavier ink rule above
    // the foot.
    y = last ? canvas.flowRule(y, leftX, rightX, ink, 1) : canvas.flowRule(y, leftX, rightX, faintRule, 0.5);
  }

  for (std::size_t f = 0; f < table.footRows.size(); ++f) {
    if (f > 0)
      y = canvas.flowRule(y, leftX, rightX, ink, 1);
    std::size_t column = 0;
    for (const FootCell& cell : table.footRows[f]) {
      // A span below 1 counts as 1. The last spanned column is clamped to the table's last column,
      // and a cell starting past it is skipped. Example: with four columns, {"Total", span 3}
      // followed by {"1,200.00"} right-aligns "Total" at the third column's right edge and puts
      // the amount in the fourth, aligned as that column is.
      const std::size_t span = static_cast<std::size_t>(std::max(1, cell.span));
      const std::size_t lastColumn = std::min(count, column + span) - 1;
      if (!cell.text.empty() && column < count) {
        const bool right = span > 1 || table.columns[lastColumn].alignRight;
        drawLines({cell.text}, column, lastColumn, y + 5 * pt, footStyle, right);
      }
      column += span;
    }
    y += footRowHeight;
  }
  return y;
}

} // namespace tallyhour::document
