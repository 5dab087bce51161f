/*
 * Turns an invoice record into the JSON the on-screen invoice document renders.
 * invoiceDocumentValues supplies the formatted values, and this code arranges them with translated
 * headings into sender and recipient blocks, an optional table of service groups, the line details
 * and the totals. Lines appear either as one detail table or, in timesheet mode, split into pages
 * with a per-page captured-time foot and a grand total on the last page. The mode decides which of
 * the two is filled and which is null or empty.
 */
#include "billing/views/invoice_document_view.hpp"

#include "billing/invoice_document/invoice_document_values.hpp"
#include "core/i18n/format.hpp"
#include "core/store/invoice_index.hpp"

namespace tallyhour {
namespace {

// The first timesheet page holds fewer rows than the following ones; 60 lines split as 22, 28 and
// 10.
constexpr std::size_t firstTimesheetPage = 22;
constexpr std::size_t timesheetPage = 28;

// Turns label-value pairs into an array of objects with label and value, keeping their order.
Json rowsOf(const document::Rows& rows)
{
  Json out = Json::array();
  for (const auto& [label, value] : rows)
    out.push_back(Json{{"label", label}, {"value", value}});
  return out;
}

Json lineRow(const InvoiceDocumentLine& line)
{
  // A line as a positional array matching the detail head: position, date, activity, description,
  // hours.
  return Json::array({line.position, line.date, line.activity, line.description, line.hours});
}

} // namespace

Json invoiceDocumentView(const WorkspaceStore& store, const Json& invoice)
{
  const I18n& i18n = store.i18n();
  const InvoiceDocumentValues values = invoiceDocumentValues(invoice, store.state().company, i18n);
  const auto t = [&](std::string_view key) { return i18n.t(key); };
  const std::string hourShort = t("invoiceDocument.hourShort");

  std::vector<std::string> senderLines = values.sender.addressLines;
  // Phone and email follow the address lines only when not empty, so no blank line is added.
  for (const std::string* line : {&values.sender.phoneLine, &values.sender.email}) {
    if (!line->empty())
      senderLines.push_back(*line);
  }
  std::string returnLine = values.sender.name;
  // The one-line return address joins the sender name and address lines with a middle dot; with an
  // empty name the first address line gets no separator in front.
  for (const std::string& line : values.sender.addressLines)
    returnLine += (returnLine.empty() ? "" : " \u00b7 ") + line;

  // Stays null without service groups, so the table is left out; its foot carries the total
  // captured hours, billed hours and net amount.
  Json groups = nullptr;
  if (!values.groups.empty()) {
    Json rows = Json::array();
    for (const InvoiceDocumentGroup& group : values.groups)
      rows.push_back(
          Json::array({group.position, group.activity, group.captured, group.billed, group.rate, group.net}));
    groups = Json{{"heading", t("invoiceDocument.serviceGroups")},
                  {"head", Json::array({t("invoiceDocument.position"), t("invoiceDocument.activity"),
                                        t("invoiceDocument.capturedTime"), t("invoiceDocument.billedTime"),
                                        t("invoiceDocument.hourlyRate"), t("invoiceDocument.netAmount")})},
                  {"rows", std::move(rows)},
                  {"foot", Json::array({t("invoiceDocument.netAmount"), values.totalHours, values.billedHours,
                                        values.net})}};
  }

  Json detailRows = Json::array();
  Json pages = Json::array();
  // Walks the lines page by page; start advances by each page's size inside the body, so the loop
  // ends exactly after the last line.
  for (std::size_t start = 0; start < values.lines.size();) {
    // The size is the page capacity or the lines left, whichever is smaller; start == 0 selects
    // the first page's capacity.
    const std::size_t size =
        std::min(values.lines.size() - start, start == 0 ? firstTimesheetPage : timesheetPage);
    Json rows = Json::array();
    Time pageMs = 0;
    for (std::size_t i = start; i < start + size; ++i) {
      rows.push_back(lineRow(values.lines[i]));
      // Each line also goes into detailRows, which the non-timesheet detail table uses, so both
      // layouts come from one pass.
      detailRows.push_back(lineRow(values.lines[i]));
      pageMs += values.lines[i].durationMs;
    }
    Json foot = Json::array({Json{{"label", t("invoiceDocument.capturedTimePage")},
                                  {"hours", formatHours(values.language, pageMs)}}});
    start += size;
    // Only the page holding the last line gets the total after its page sum.
    if (start == values.lines.size())
      foot.push_back(Json{{"label", t("invoiceDocument.capturedTimeTotal")}, {"hours", values.totalHours}});
    pages.push_back(Json{{"rows", std::move(rows)}, {"foot", std::move(foot)}});
  }

  // The logo passes only as a data:image URI, else null. In timesheet mode details is null and the
  // pages are filled; otherwise the pages array is empty and details holds all rows. The VAT label
  // is null for a small business.
  return Json{
      {"id", invoiceText(invoice, "id")},
      {"number", values.number},
      {"title", values.title},
      {"draft", values.preview},
      // A preview is stored nowhere: its PDF is made from this record.
      {"previewRecord", values.preview ? invoice : Json(nullptr)},
      {"fileName", invoiceFileName(invoice, i18n)},
      {"logo", values.sender.logo.starts_with("data:image/") ? Json(values.sender.logo) : Json(nullptr)},
      {"sender", Json{{"name", values.sender.name}, {"lines", senderLines}}},
      {"returnLine", returnLine},
      {"recipient", Json{{"name", values.recipient.name}, {"lines", values.recipient.addressLines}}},
      {"meta", rowsOf(values.meta)},
      {"intro", values.intro},
      {"groups", std::move(groups)},
      {"detailHead",
       Json::array({t("invoiceDocument.position"), t("invoiceDocument.date"), t("invoiceDocument.activity"),
                    t("invoiceDocument.description"), hourShort})},
      {"detailCaption", t("invoiceDocument.details")},
      {"timesheetMode", values.timesheetMode},
      {"details", values.timesheetMode ? Json(nullptr)
                                       : Json{{"rows", std::move(detailRows)},
                                              {"footLabel", t("invoiceDocument.capturedTime")},
                                              {"footHours", values.totalHours}}},
      {"summary",
       values.timesheetMode
           ? Json{{"heading", t("invoiceDocument.serviceSummary")},
                  {"rows", rowsOf({{t("invoiceDocument.project"), values.projectName},
                                   {t("invoiceDocument.servicePeriod"), values.period},
                                   {t("invoiceDocument.capturedTime"), values.totalHours + " " + hourShort},
                                   {t("invoiceDocument.billedTime"),
                                    values.billedHours + " " + hourShort + " (\u00bc " + hourShort + ")"},
                                   {t("invoiceDocument.hourlyRate"), values.rate}})},
                  {"timesheetLabel", t("invoiceDocument.timesheet")},
                  // The timesheet starts on page 2, or on page 3 behind a closing page of its own.
                  {"timesheetDetails",
                   Json::array({i18n.t("invoiceDocument.timesheetDetails", {{"page", "2"}}),
                                i18n.t("invoiceDocument.timesheetDetails", {{"page", "3"}})})}}
           : Json(nullptr)},
      {"timesheetPages", values.timesheetMode ? std::move(pages) : Json::array()},
      {"totals", Json{{"netLabel", t("invoiceDocument.netAmount")},
                      {"net", values.net},
                      {"netHint", values.netHint},
                      {"vatLabel", values.smallBusiness ? Json(nullptr) : Json(values.vatLabel)},
                      {"vat", values.vat},
                      {"totalLabel", t("invoiceDocument.totalAmount")},
                      {"gross", values.gross}}},
      {"notes", values.notes},
      {"payment", values.paymentSentence},
      {"bankLine", values.bankLine},
      {"footer", Json{{"name", values.companyName}, {"details", values.footerDetails}}},
      {"header", Json{{"invoice", t("invoiceDocument.invoice")},
                      {"timesheet", t("invoiceDocument.timesheet")},
                      {"rows", rowsOf({{t("invoiceDocument.customer"), values.customerName},
                                       {t("invoiceDocument.project"), values.projectName},
                                       {t("invoiceDocument.period"), values.period}})}}}};
}

} // namespace tallyhour
