#pragma once

#include "billing/document/document_canvas.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tallyhour::document {

// The blocks every business document is made of: letterhead, address and meta blocks, the header of
// continuation pages and the page footers.

// A multi-line address as lines: split at line breaks, trimmed, blank lines dropped.
std::vector<std::string> addressLines(std::string_view address);

struct Sender {
  std::string name;
  std::vector<std::string> addressLines;
  // "Phone:", a blank and the number; empty without a number.
  std::string phoneLine;
  std::string email;
  // A data URL; only PNG and JPEG are drawn.
  std::string logo;
};

struct Recipient {
  std::string name;
  std::vector<std::string> addressLines;
};

// Label–value rows (meta block, continuation header).
using Rows = std::vector<std::pair<std::string, std::string>>;

// Logo top left, sender lines right-aligned; returns the y where the page body may start.
double drawLetterhead(DocumentCanvas& canvas, const Sender& sender);
// Return line, rule and recipient from y; returns the y below the recipient.
double drawAddressBlock(DocumentCanvas& canvas, double y, const Sender& sender, const Recipient& recipient);
// The right-hand rows (number, dates, …) from y; returns the y below them.
double drawMetaBlock(DocumentCanvas& canvas, double y, const Rows& rows);
// The head of a continuation page on the current page: label and title on the left, the rows on the
// right, a rule below; returns the y where the page body starts.
double drawContinuationHeader(DocumentCanvas& canvas, std::string_view label, std::string_view title,
                              const Rows& rows);

// The page-number text of page (1-based) of total.
using PageText = std::function<std::string(int page, int total)>;
// The footer of every page, once all pages exist: a rule, the company name and details on the left
// (shortened to the space left), the page number on the right.
void drawPageFooters(DocumentCanvas& canvas, std::string_view companyName,
                     const std::vector<std::string>& details, const PageText& pageText);

} // namespace tallyhour::document
