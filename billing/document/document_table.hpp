#pragma once

#include "billing/document/document_canvas.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallyhour::document {

struct TableColumn {
  // Share of the content width the column asks for, 0–1; nullopt for a column sized by its texts.
  std::optional<double> share;
  bool alignRight = false;
  bool noWrap = false;
};

struct FootCell {
  std::string text;
  // How many columns the cell spans; a spanning cell is right-aligned.
  int span = 1;
};

struct Table {
  double fontSizePt = 10;
  std::optional<std::string> caption;
  std::vector<TableColumn> columns;
  std::vector<std::string> head;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<FootCell>> footRows;
};

// Adds a page with its header and returns the y where the table goes on.
using PageBreak = std::function<double()>;

// Column widths over the content width: texts' natural widths, percentages, and what wrapping allows
// a column to give up when they do not fit.
std::vector<double> tableColumnWidths(DocumentCanvas& canvas, const Table& table);

// Draws the table from y, breaking onto new pages through `pageBreak` when a row does not fit above
// the footer (the head is repeated there); returns the y below the table.
double drawTable(DocumentCanvas& canvas, double y, const Table& table, const PageBreak& pageBreak);

} // namespace tallyhour::document
