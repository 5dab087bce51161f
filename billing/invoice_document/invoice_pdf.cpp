/*
 * Lays out InvoiceDocumentValues on a DocumentCanvas in one pass driven by InvoiceLayout::draw.
 * The order is letterhead and address/meta blocks, then either an inline details table or a
 * service summary, then the totals, the separate timesheet pages, and finally the page footers.
 * New pages come from newPage, which draws a continuation header; tables get PageBreak closures
 * from breakWith, which also flag that a break happened so the totals move to a page of their own.
 * The summary leaves space for a page reference and remembers where it is; timesheetPages later
 * returns there to write the real page number, so summary must run before timesheetPages.
 */
#include "billing/invoice_document/invoice_pdf.hpp"

#include "billing/document/document_blocks.hpp"
#include "billing/document/document_table.hpp"
#include "core/base/base64.hpp"
#include "core/i18n/format.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

using namespace document;

// Timesheet rows per page, fewer on the first timesheet page; 60 lines are split into 22, 28 and
// 10 over three pages.
constexpr std::size_t firstTimesheetChunk = 22;
constexpr std::size_t timesheetChunk = 28;
// Label width and value position and width of the summary rows, in canvas units.
constexpr double summaryLabelWidth = 42;
constexpr double summaryValueX = 68;
constexpr double summaryValueWidth = 122;

class InvoiceLayout {
public:
  InvoiceLayout(DocumentCanvas& canvas, const InvoiceDocumentValues& values, const I18n& i18n)
      : canvas_(canvas), values_(values), i18n_(i18n)
  {
  }

  void draw();

private:
  std::string t(std::string_view key) const { return i18n_.t(key); }
  double newPage(const std::string& label);
  PageBreak breakWith(const std::string& label, bool* broke);
  std::vector<TableColumn> detailColumns() const;
  std::vector<std::string> detailHead() const;
  std::vector<std::string> detailRow(const InvoiceDocumentLine& line) const;
  double serviceGroups(double y, bool* broke);
  double summary(double y);
  double totals(double y, bool draw, bool separate);
  void timesheetPages();

  DocumentCanvas& canvas_;
  const InvoiceDocumentValues& values_;
  const I18n& i18n_;
  // Page and y of the summary's timesheet row, set by summary and read by timesheetPages.
  int timesheetPage_ = 0;
  double timesheetY_ = 0;
};

// Returns the y where content may start below the continuation header.
double InvoiceLayout::newPage(const std::string& label)
{
  canvas_.pdf().addPage();
  return drawContinuationHeader(canvas_, label, values_.title,
                                {{t("invoiceDocument.customer"), values_.customerName},
                                 {t("invoiceDocument.project"), values_.projectName},
                                 {t("invoiceDocument.period"), values_.period}});
}

// The label is captured by value because the closure outlives this call; a null `broke` means
// breaks are not reported.
PageBreak InvoiceLayout::breakWith(const std::string& label, bool* broke)
{
  return [this, label, broke] {
    if (broke)
      *broke = true;
    return newPage(label);
  };
}

std::vector<TableColumn> InvoiceLayout::detailColumns() const
{
  return {{0.08}, {0.16, false, true}, {0.22}, {}, {std::nullopt, true, true}};
}

std::vector<std::string> InvoiceLayout::detailHead() const
{
  return {t("invoiceDocument.position"), t("invoiceDocument.date"), t("invoiceDocument.activity"),
          t("invoiceDocument.description"), t("invoiceDocument.hourShort")};
}

std::vector<std::string> InvoiceLayout::detailRow(const InvoiceDocumentLine& line) const
{
  return {line.position, line.date, line.activity, line.description, line.hours};
}

double InvoiceLayout::serviceGroups(double y, bool* broke)
{
  y += canvas_.drawWrapped(t("invoiceDocument.serviceGroups"), leftX, y, contentWidth, styles::heading);
  y += 2;
  const TableColumn amount{std::nullopt, true, true};
  // The foot row's label spans the first two columns, followed by the captured and billed totals,
  // an empty rate cell and the net total.
  Table table{9.5,
              std::nullopt,
              {{0.08}, {0.22}, amount, amount, amount, amount},
              {t("invoiceDocument.position"), t("invoiceDocument.activity"),
               t("invoiceDocument.capturedTime"), t("invoiceDocument.billedTime"),
               t("invoiceDocument.hourlyRate"), t("invoiceDocument.netAmount")},
              {},
              {{{t("invoiceDocument.netAmount"), 2},
                {values_.totalHours},
                {values_.billedHours},
                {""},
                {values_.net}}}};
  for (const InvoiceDocumentGroup& group : values_.groups)
    table.rows.push_back(
        {group.position, group.activity, group.captured, group.billed, group.rate, group.net});
  const std::string continued = t("invoiceDocument.invoice") + " \u00b7 " + t("invoiceDocument.continuation");
  // Adds 6 units of space below the table.
  return drawTable(canvas_, y, table, breakWith(continued, broke)) + 6;
}

double InvoiceLayout::summary(double y)
{
  y += 2;
  y = canvas_.flowRule(y, leftX, rightX, faintRule, 1) + 5;
  y += canvas_.drawWrapped(t("invoiceDocument.serviceSummary"), leftX, y, contentWidth, styles::heading);
  y += 3;
  const std::string hourShort = t("invoiceDocument.hourShort");
  const std::pair<std::string, std::string> rows[] = {
      {t("invoiceDocument.project"), values_.projectName},
      {t("invoiceDocument.servicePeriod"), values_.period},
      {t("invoiceDocument.capturedTime"), values_.totalHours + " " + hourShort},
      {t("invoiceDocument.billedTime"),
       values_.billedHours + " " + hourShort + " (\u00bc " + hourShort + ")"},
      {t("invoiceDocument.hourlyRate"), values_.rate},
      {t("invoiceDocument.timesheet"), ""}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (i > 0)
      y += 2;
    const auto& [label, value] = rows[i];
    const double labelHeight = canvas_.drawWrapped(label, leftX, y, summaryLabelWidth, styles::summaryLabel);
    double valueHeight = 0;
    // The last row's value is not drawn yet. Its height is measured with page "2" so the row
    // reserves space; timesheetPages writes the real text at the stored position.
    if (i + 1 == std::size(rows)) {
      // Written once the page the timesheet starts on is known.
      timesheetPage_ = canvas_.pdf().currentPage();
      timesheetY_ = y;
      valueHeight = canvas_.wrappedHeight(i18n_.t("invoiceDocument.timesheetDetails", {{"page", "2"}}),
                                          summaryValueWidth, styles::summaryValue);
    } else {
      valueHeight = canvas_.drawWrapped(value, summaryValueX, y, summaryValueWidth, styles::summaryValue);
    }
    y += std::max(labelHeight, valueHeight);
  }
  y += 5;
  return canvas_.flowRule(y, leftX, rightX, faintRule, 1);
}

// With `draw` false, nothing is painted but y advances exactly as when drawing, so draw can
// measure whether the totals fit. `separate` adds extra space for totals on a page of their own.
double InvoiceLayout::totals(double y, bool draw, bool separate)
{
  const auto text = [&](std::string_view value, double x, double top, const TextStyle& style,
                        Align align = Align::left) {
    if (draw)
      canvas_.draw(value, x, top, style, align);
  };
  const auto wrapped = [&](std::string_view value, double top, const TextStyle& style) {
    return draw ? canvas_.drawWrapped(value, leftX, top, contentWidth, style, Align::left, values_.keepWhole)
                : canvas_.wrappedHeight(value, contentWidth, style, values_.keepWhole);
  };
  y += separate ? 18 : 6;
  y += 2 * pt;
  text(t("invoiceDocument.netAmount"), leftX, y, styles::totalLabel);
  text(values_.net, rightX, y, styles::totalValue, Align::right);
  y += styles::totalLabel.lineHeight();
  text(values_.netHint, leftX, y, styles::totalHint);
  y += styles::totalHint.lineHeight() + 2 * pt;
  // Small businesses get no VAT row; the rule and grand total follow directly.
  if (!values_.smallBusiness) {
    y += 2 * pt;
    text(values_.vatLabel, leftX, y, styles::totalLabel);
    text(values_.vat, rightX, y, styles::totalValue, Align::right);
    y += styles::totalLabel.lineHeight() + 2 * pt;
  }
  if (draw)
    canvas_.rule(y + 0.5 * pt, leftX, rightX, ink, 1);
  y += 5 * pt;
  text(t("invoiceDocument.totalAmount"), leftX, y, styles::grand);
  text(values_.gross, rightX, y, styles::grand, Align::right);
  y += styles::grand.lineHeight() + 2 * pt;
  if (separate)
    y += 6;
  // Each note is preceded by 6 units of space; notes, the payment sentence and the bank line wrap
  // without splitting any `keepWhole` string.
  for (const std::string& note : values_.notes) {
    y += 6;
    y += wrapped(note, y, styles::note);
  }
  y += 8;
  y += wrapped(values_.paymentSentence, y, styles::payment);
  y += 2;
  if (!values_.bankLine.empty())
    y += wrapped(values_.bankLine, y, styles::bank);
  return y;
}

void InvoiceLayout::timesheetPages()
{
  PdfDocument& pdf = canvas_.pdf();
  // The first timesheet page does not exist yet; the first newPage in the loop below adds it, so
  // it becomes page count + 1.
  const int firstPage = pdf.pageCount() + 1;
  const int current = pdf.currentPage();
  // Switches back to the summary's page to write the reference at the reserved spot, then returns
  // to the last page so new pages keep being appended.
  pdf.setPage(timesheetPage_);
  canvas_.drawWrapped(i18n_.t("invoiceDocument.timesheetDetails", {{"page", std::to_string(firstPage)}}),
                      summaryValueX, timesheetY_, summaryValueWidth, styles::summaryValue);
  pdf.setPage(current);

  const std::string label = t("invoiceDocument.timesheet");
  const std::vector<InvoiceDocumentLine>& lines = values_.lines;
  // Each chunk starts on a new page; its foot row sums only that chunk's durations, and the last
  // chunk also shows the captured total.
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t size =
        std::min(lines.size() - start, start == 0 ? firstTimesheetChunk : timesheetChunk);
    const bool last = start + size == lines.size();
    Table table{9.5, t("invoiceDocument.details"), detailColumns(), detailHead(), {}, {}};
    Time chunkMs = 0;
    for (std::size_t i = start; i < start + size; ++i) {
      table.rows.push_back(detailRow(lines[i]));
      chunkMs += lines[i].durationMs;
    }
    table.footRows.push_back(
        {{t("invoiceDocument.capturedTimePage"), 4}, {formatHours(values_.language, chunkMs)}});
    if (last)
      table.footRows.push_back({{t("invoiceDocument.capturedTimeTotal"), 4}, {values_.totalHours}});
    // Breaks inside a timesheet chunk are not reported, since the totals are already drawn.
    drawTable(canvas_, newPage(label), table, breakWith(label, nullptr));
    start += size;
  }
}

void InvoiceLayout::draw()
{
  const double letterheadEnd = drawLetterhead(canvas_, values_.sender);
  // The content continues below whichever of the address and meta blocks ends lower.
  double y = std::max(drawAddressBlock(canvas_, letterheadEnd, values_.sender, values_.recipient),
                      drawMetaBlock(canvas_, letterheadEnd, values_.meta));
  y += 12;
  y += canvas_.drawWrapped(values_.title, leftX, y, contentWidth, styles::title);
  y += 1;
  y += canvas_.drawWrapped(values_.intro, leftX, y, contentWidth, styles::intro);
  y += 6;

  bool broke = false;
  if (!values_.groups.empty())
    y = serviceGroups(y, &broke);
  if (!values_.timesheetMode) {
    Table table{10,
                t("invoiceDocument.details"),
                detailColumns(),
                detailHead(),
                {},
                {{{t("invoiceDocument.capturedTime"), 4}, {values_.totalHours}}}};
    for (const InvoiceDocumentLine& line : values_.lines)
      table.rows.push_back(detailRow(line));
    const std::string continued =
        t("invoiceDocument.invoice") + " \u00b7 " + t("invoiceDocument.continuation");
    y = drawTable(canvas_, y, table, breakWith(continued, &broke));
  } else {
    y = summary(y);
  }

  // The totals move to a new invoice page when any earlier table broke across pages, or when the
  // measured end plus 20 units would pass the content limit.
  if (broke || totals(y, false, false) + 20 > contentLimit)
    totals(newPage(t("invoiceDocument.invoice")), true, true);
  else
    totals(y, true, false);

  // Timesheet pages come after the totals, so the totals stay with the invoice pages.
  if (values_.timesheetMode)
    timesheetPages();
  // Footers are drawn last, once every page exists, so "page of total" counts the timesheet pages
  // too.
  drawPageFooters(canvas_, values_.companyName, values_.footerDetails, [&](int page, int total) {
    return i18n_.t("invoiceDocument.page",
                   {{"page", std::to_string(page)}, {"total", std::to_string(total)}});
  });
}

} // namespace

[[nodiscard]] Result<std::string> buildInvoicePdf(const InvoiceDocumentValues& values, const I18n& i18n,
                                                  const FontFiles& fonts)
{
  // A font setup failure is returned as the error before any drawing.
  DocumentCanvas canvas = TRY(DocumentCanvas::create(fonts));
  InvoiceLayout(canvas, values, i18n).draw();
  return canvas.pdf().finish();
}

[[nodiscard]] Result<Json> invoiceMailAttachment(const Json& invoice, const CompanyProfile& current,
                                                 const I18n& i18n)
{
  // Builds with the default embedded fonts; a PDF error is returned instead of an attachment.
  const std::string bytes = TRY(buildInvoicePdf(invoiceDocumentValues(invoice, current, i18n), i18n));
  return Json{{"filename", invoiceFileName(invoice, i18n)},
              {"contentType", "application/pdf"},
              {"contentBase64", encodeBase64(bytes)}};
}

} // namespace tallyhour
