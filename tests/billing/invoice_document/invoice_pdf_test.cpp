/*
 * Checks buildInvoicePdf end to end. Each test makes document values with invoiceDocumentValues,
 * builds the PDF bytes and reads them back through PdfReadback, which gives each text line with
 * its page and box in millimetres. Tests assert where blocks land, how pages split between the
 * main page, a totals page and timesheet pages, and which texts appear. qpdf, pdffonts, pdfimages
 * and pdftoppm run through runCommand to check structure, embedded fonts and images, and to render
 * pictures. The fixture sets TZ to Berlin so dates print as fixed days, and one test swaps the
 * font loader to reach load failures.
 */
#include "billing/invoice_document/invoice_pdf.hpp"

#include "core/base/base64.hpp"

#include "../pdf_readback.hpp"
#include "invoice_record.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace tallyhour {
namespace {

using namespace billing_testing;
using document::contentLimit;
using document::pt;

// Text positions read back are rounded to hundredths of a point, and line boxes come from the
// font's own ascent; a tenth of a millimetre is well below anything a reader would notice.
constexpr double near = 0.1;

class InvoicePdfTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }

  static std::string pdf(const Json& invoice, Language language = Language::en, CompanyProfile current = {})
  {
    const I18n i18n(language);
    // A build error is recorded as a failed expectation with its message, and the empty string is
    // returned, so the test goes on and fails on its reads.
    auto bytes = buildInvoicePdf(invoiceDocumentValues(invoice, current, i18n), i18n);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message);
    return bytes.value_or("");
  }
};

TEST_F(InvoicePdfTest, PlacesTheBlocksOnTheirEdgesAndNumbersThePages)
{
  // Beyond the inline limit: the main page, the totals, which do not fit below the service summary,
  // on a page of their own, and one timesheet page.
  const PdfReadback read(pdf(invoiceRecord(9)));
  ASSERT_EQ(read.pages(), 3);

  const PdfLine* title = read.exact("Invoice 2026-0001", 1);
  ASSERT_TRUE(title);
  // The title starts at the left margin, 20 mm, and the sender lines end at the right one, 190 mm;
  // the footer spans both.
  EXPECT_NEAR(title->left, 20, near);
  for (const char* sender :
       {"Ada Consulting", "Main Street 1", "10115 Berlin", "Phone: +49 30 1234", "ada@example.com"}) {
    const PdfLine* line = read.exact(sender, 1);
    ASSERT_TRUE(line) << sender;
    EXPECT_NEAR(line->right, 190, near) << sender;
  }
  const PdfLine* footer = read.find("Page 1 / 3", 1);
  ASSERT_TRUE(footer);
  EXPECT_NEAR(footer->left, 20, near);
  EXPECT_NEAR(footer->right, 190, near);
  // The footer's line box starts one line height above the content limit; the glyphs' box starts
  // where the font's ascent reaches, half the gap between line height and natural height below it.
  const double size = 8 * pt;
  // With 8 pt text the line box is 1.45 × 8 = 11.6 pt tall and the natural glyph height is 1.362 ×
  // 8 ≈ 10.9 pt, so the glyph box starts 0.352 pt below the line box's top.
  EXPECT_NEAR(footer->top, contentLimit - size * 1.45 + size * (1.45 - 1.362) / 2, near);
  EXPECT_EQ(
      footer->text,
      "Ada Consulting · Main Street 1, 10115 Berlin · VAT ID: DE123456789 · ada@example.com Page 1 / 3");
  EXPECT_TRUE(read.find("Page 2 / 3", 2));
  EXPECT_TRUE(read.find("Page 3 / 3", 3));
}

TEST_F(InvoicePdfTest, MovesTheTotalsToAPageHeadedInvoiceWhenATableBroke)
{
  Json lines = Json::array();
  for (int i = 1; i <= 20; ++i)
    lines.push_back(invoiceLine(i, "Task " + std::to_string(i), "Activity " + std::to_string(i)));
  // Twenty items at a limit of 20 stay inline, but the table no longer fits on page 1. The next
  // page carries "INVOICE · CONTINUED", and the last page holds the totals under "INVOICE", with
  // the title and period repeated and without "CONTINUED".
  const PdfReadback read(pdf(invoiceRecord(20, {{"invoiceInlineItemLimit", 20}, {"lineItems", lines}})));
  const int totals = read.pageOf("Total amount");
  ASSERT_EQ(totals, read.pages());
  EXPECT_GT(read.pageOf("20 Activity 20"), 1) << "the service groups broke onto the next page";
  EXPECT_TRUE(read.onPage("INVOICE · CONTINUED", 2));
  EXPECT_TRUE(read.find("INVOICE", totals));
  EXPECT_FALSE(read.onPage("CONTINUED", totals));
  EXPECT_TRUE(read.onPage("Invoice 2026-0001", totals)) << "the continuation header's title";
  EXPECT_TRUE(read.onPage("Period Jan 5, 2026 – Jan 24, 2026", totals));
}

TEST_F(InvoicePdfTest, PassesTheStructureCheckWithEveryFontEmbedded)
{
  // The project name mixes umlauts, several quote marks, € § ¼ and …, so the embedded fonts must
  // cover them and the text must read back unchanged inside the curly quotes the sentence adds.
  const PdfReadback read(pdf(invoiceRecord(3, {{"projectName", "Grüße – „Straße“ € § ¼ …"}})));
  // The path is put in single quotes for the shell; qpdf --check must exit with status 0.
  const CommandOutput check = runCommand("qpdf --check '" + read.path().string() + "'");
  EXPECT_EQ(check.status, 0) << check.text;
  const CommandOutput fonts = runCommand("pdffonts '" + read.path().string() + "'");
  ASSERT_EQ(fonts.status, 0) << fonts.text;
  EXPECT_NE(fonts.text.find("NotoSans-Regular"), std::string::npos) << fonts.text;
  EXPECT_NE(fonts.text.find("NotoSans-Bold"), std::string::npos) << fonts.text;
  // Every font row says emb yes.
  EXPECT_EQ(fonts.text.find(" no  "), std::string::npos) << fonts.text;
  EXPECT_TRUE(read.find("for services provided in project “Grüße – „Straße“ € § ¼ …”."));
}

TEST_F(InvoicePdfTest, KeepsTheDetailsInlineUpToTheLimitAndMovesThemToTimesheetPagesBeyond)
{
  // Eight items stay inline in a detailed timesheet on page 1. Nine move the rows to TIMESHEET
  // pages and leave a service summary on page 1, with a sentence naming the first timesheet page.
  const PdfReadback inline8(pdf(invoiceRecord(8)));
  EXPECT_TRUE(inline8.onPage("Detailed timesheet", 1));
  EXPECT_TRUE(inline8.onPage("8 Jan 12, 2026 Development Task 8 1.00", 1));
  EXPECT_TRUE(inline8.onPage("Captured time 8.00", 1));
  EXPECT_FALSE(inline8.find("Service summary"));
  EXPECT_FALSE(inline8.find("TIMESHEET"));

  const PdfReadback beyond(pdf(invoiceRecord(9)));
  EXPECT_TRUE(beyond.onPage("Service summary", 1));
  EXPECT_TRUE(beyond.onPage("Billed time 9.00 h (¼ h)", 1));
  EXPECT_FALSE(beyond.onPage("Task 1 ", 1));
  const int timesheet = beyond.pageOf("TIMESHEET");
  ASSERT_GT(timesheet, 1);
  EXPECT_TRUE(
      beyond.onPage("Timesheet Details see following pages from page " + std::to_string(timesheet) + ".", 1));
  EXPECT_EQ(beyond.pageOf("1 Jan 5, 2026 Development Task 1 1.00"), timesheet);
  EXPECT_EQ(beyond.pageOf("9 Jan 13, 2026 Development Task 9 1.00"), timesheet);
  EXPECT_TRUE(beyond.onPage("Captured time total 9.00", timesheet));
}

TEST_F(InvoicePdfTest, CutsTheTimesheetIntoChunksOf22Then28WithTheTotalOnTheLast)
{
  // Fifty-one one-hour rows give chunks of 22, 28 and 1 rows, told apart by their per-page sums of
  // 22.00, 28.00 and 1.00.
  const PdfReadback read(pdf(invoiceRecord(51)));
  const int first = read.pageOf("Captured time on this page 22.00");
  const int second = read.pageOf("Captured time on this page 28.00");
  const int last = read.pageOf("Captured time on this page 1.00");
  ASSERT_GT(first, 1);
  // The trailing blank keeps "Task 1 " from matching "Task 10" and the other two-digit tasks.
  EXPECT_EQ(read.pageOf("Task 1 "), first);
  EXPECT_EQ(read.pageOf("Task 22 "), first);
  // Each chunk starts a page with the timesheet header; the rows run on across a page break
  // where a chunk does not fit on one page.
  EXPECT_GT(read.pageOf("Task 23 "), first);
  EXPECT_TRUE(read.onPage("TIMESHEET", read.pageOf("Task 23 ")));
  EXPECT_EQ(read.pageOf("Task 50 "), second);
  EXPECT_GT(last, second);
  EXPECT_EQ(read.pageOf("Task 51 "), last);
  EXPECT_EQ(last, read.pages());
  EXPECT_EQ(read.pageOf("Captured time total 51.00"), last);
  // The first line found with the total lies on the last page, so the total does not appear on an
  // earlier chunk.
  EXPECT_EQ(read.find("Captured time total")->page, last) << "only on the last chunk";
}

TEST_F(InvoicePdfTest, ShowsRepeatedNotesAsSameAsPrevious)
{
  Json lines = Json::array({invoiceLine(1, "Review"), invoiceLine(2, "Review"), invoiceLine(3, "Review"),
                            invoiceLine(4, "Other")});
  const PdfReadback read(pdf(invoiceRecord(4, {{"lineItems", lines}})));
  // Only notes are compared: the three Review rows print the note once, then "same as previous",
  // and Other is printed in full.
  EXPECT_TRUE(read.find("1 Jan 5, 2026 No activity Review 1.00"));
  EXPECT_TRUE(read.find("2 Jan 6, 2026 No activity same as previous 1.00"));
  EXPECT_TRUE(read.find("3 Jan 7, 2026 No activity same as previous 1.00"));
  EXPECT_TRUE(read.find("4 Jan 8, 2026 No activity Other 1.00"));
}

TEST_F(InvoicePdfTest, DrawsPngAndJpegLogosButNoSvg)
{
  // Fixture images are read as bytes and wrapped in base64 data URLs.
  const auto dataUrl = [](const char* type, const char* file) {
    std::ifstream in(std::string(TALLYHOUR_SOURCE_DIR) + "/tests/billing/fixtures/" + file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return "data:" + std::string(type) + ";base64," + encodeBase64(bytes);
  };
  const struct {
    std::string logo;
    const char* encoding;
  } cases[] = {
      {dataUrl("image/png", "logo.png"), "image"},
      {dataUrl("image/jpeg", "logo.jpg"), "jpeg"},
      {"data:image/svg+xml;base64," + encodeBase64("<svg xmlns='http://www.w3.org/2000/svg'/>"), nullptr},
      {"data:image/png;base64,AAAA", nullptr},
      {"data:image/jpeg;base64,AAAA", nullptr}};
  // PNG and JPEG each yield one image, which pdfimages lists with the encodings image and jpeg.
  // SVG and data that is no real image yield none, and the build still succeeds.
  for (const auto& c : cases) {
    const PdfReadback read(pdf(invoiceRecord(1, {{"company", {{"logo", c.logo}}}})));
    const CommandOutput images = runCommand("pdfimages -list '" + read.path().string() + "'");
    ASSERT_EQ(images.status, 0) << images.text;
    // Below the two header lines, one row per image: page, number, type, size, …, encoding.
    std::vector<std::string> rows;
    std::istringstream text(images.text);
    for (std::string row; std::getline(text, row);)
      rows.push_back(row);
    ASSERT_GE(rows.size(), 2U) << images.text;
    EXPECT_EQ(rows.size() - 2, c.encoding ? 1U : 0U) << c.logo.substr(0, 30) << "\n" << images.text;
    // When an image is expected and listed, its row must carry the encoding between blanks.
    if (c.encoding && rows.size() > 2) {
      EXPECT_NE(rows[2].find(std::string(" ") + c.encoding + " "), std::string::npos) << rows[2];
    }
  }
}

TEST_F(InvoicePdfTest, ShortensAnOverWideCompanyNameInTheFooterAndDropsTheDetails)
{
  // Ninety W's do not fit the footer width: the name is cut with an ellipsis, and the company
  // details with their · separators are left out.
  const std::string name(90, 'W');
  const PdfReadback read(pdf(invoiceRecord(1, {{"company", {{"name", name}}}})));
  const PdfLine* footer = read.find("Page 1 / 1");
  ASSERT_TRUE(footer);
  EXPECT_EQ(footer->text.find("·"), std::string::npos) << footer->text;
  EXPECT_NE(footer->text.find("W…"), std::string::npos) << footer->text;
}

TEST_F(InvoicePdfTest, FollowsTheInterfaceLanguage)
{
  // The preview title, the page footer, the totals, the payment sentence and the table head all
  // come out in German.
  const PdfReadback read(pdf(invoiceRecord(2, {{"preview", true}}), Language::de));
  EXPECT_TRUE(read.find("Vorschau – Rechnung 2026-0001"));
  EXPECT_TRUE(read.find("Seite 1 / " + std::to_string(read.pages())));
  EXPECT_TRUE(read.find("Gesamtbetrag 190,40"));
  EXPECT_TRUE(read.find("Bitte überweisen Sie den Gesamtbetrag von 190,40"));
  EXPECT_TRUE(read.find("POS. DATUM TÄTIGKEIT BESCHREIBUNG STD."));
}

TEST_F(InvoicePdfTest, TakesTheCurrentCompanysBankDetails)
{
  CompanyProfile current;
  // Only the IBAN is set in the current profile; the bank and the BIC still come from the stored
  // invoice.
  current.iban = "DE99 9999";
  const PdfReadback read(pdf(invoiceRecord(1), Language::en, current));
  EXPECT_TRUE(
      read.find("Bank: Spree Bank · IBAN: DE99 9999 · BIC: SPREDEBBXXX · Payment reference: 2026-0001"));
}

// Bank names of growing length move the bank line's break across the IBAN and the payment reference;
// wherever it falls, neither is split at a blank or a hyphen.
TEST_F(InvoicePdfTest, NeverBreaksTheIbanOrThePaymentReference)
{
  const std::string iban = "DE02 1001 0010 0006 8201 01";
  // Paddings run from 0 to 99 in steps of 3, and rows are gathered from the "Bank: Spree" line up
  // to the first row holding the reference. Joining them with single blanks must restore the text,
  // so every break falls at a blank, and one row must hold the whole IBAN.
  for (int padding = 0; padding <= 100; padding += 3) {
    const std::string bank =
        "Spree Bank" + (padding > 0 ? " " + std::string(static_cast<std::size_t>(padding), 'x') : "");
    const PdfReadback read(pdf(invoiceRecord(1, {{"company", {{"bank", bank}}}})));
    // The bank line's rows, in the order they are read.
    std::vector<std::string> rows;
    for (const PdfLine& line : read.lines()) {
      if (line.text.starts_with("Bank: Spree") || (!rows.empty() && !rows.back().contains("2026-0001")))
        rows.push_back(line.text);
    }
    std::string joined;
    for (const std::string& row : rows)
      joined += (joined.empty() ? "" : " ") + row;
    EXPECT_EQ(joined,
              "Bank: " + bank + " · IBAN: " + iban + " · BIC: SPREDEBBXXX · Payment reference: 2026-0001")
        << padding;
    EXPECT_TRUE(std::ranges::any_of(rows, [&](const std::string& row) { return row.contains(iban); }))
        << padding;
    // Past a padding of 60 the line must wrap into more than one row.
    EXPECT_GT(rows.size(), padding > 60 ? 1U : 0U) << padding;
  }
}

TEST_F(InvoicePdfTest, FailsWithTheFontFileThatCouldNotBeLoaded)
{
  const I18n i18n(Language::en);
  const auto values = invoiceDocumentValues(invoiceRecord(1), {}, i18n);
  // The loader gets a file name and returns its bytes or nullopt; this one hides only the bold
  // face and otherwise defers to the embedded fonts.
  const auto withoutBold = [](std::string_view file) -> std::optional<std::string_view> {
    if (file == "NotoSans-Bold.ttf")
      return std::nullopt;
    return document::embeddedFontFiles()(file);
  };
  const auto missing = buildInvoicePdf(values, i18n, withoutBold);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "Rechnungsschrift nicht ladbar: NotoSans-Bold.ttf");
  // Bytes that are no font fail already at NotoSans-Regular.ttf, and the message is the same fixed
  // German text under an English I18n.
  const auto broken = buildInvoicePdf(
      values, i18n, [](std::string_view) -> std::optional<std::string_view> { return "not a font"; });
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message, "Rechnungsschrift nicht ladbar: NotoSans-Regular.ttf");
}

TEST_F(InvoicePdfTest, AttachesThePdfUnderTheInvoiceFileName)
{
  CompanyProfile current;
  current.bank = "Other Bank";
  // invoiceMailAttachment builds the PDF with the current profile's bank and returns it as base64
  // along with the file name and the content type.
  const auto attachment = invoiceMailAttachment(invoiceRecord(1), current, I18n(Language::en));
  ASSERT_TRUE(attachment.has_value());
  EXPECT_EQ((*attachment)["filename"], "Invoice-2026-0001.pdf");
  EXPECT_EQ((*attachment)["contentType"], "application/pdf");
  const auto bytes = decodeBase64((*attachment)["contentBase64"].get<std::string>());
  ASSERT_TRUE(bytes.has_value());
  const PdfReadback read(*bytes);
  EXPECT_TRUE(read.find("Bank: Other Bank"));
}

} // namespace
} // namespace tallyhour

namespace tallyhour {
namespace {

using namespace billing_testing;

// Pictures of the first page and the first timesheet page, in English and German, beside the
// end-to-end screenshots for a person to look at.
TEST(InvoicePdfPictures, RendersTheMainAndATimesheetPage)
{
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // Page 1 and the first timesheet page, in English and German, are rendered into
  // build/e2e-screenshots under the source tree.
  const std::filesystem::path folder =
      std::filesystem::path(TALLYHOUR_SOURCE_DIR) / "build" / "e2e-screenshots";
  std::filesystem::create_directories(folder);
  for (const auto& [language, code] : {std::pair{Language::en, "en"}, std::pair{Language::de, "de"}}) {
    const I18n i18n(language);
    Json lines = Json::array();
    // Thirty lines, more than the inline limit's ceiling of 20, alternate between Development and
    // Design, and every third line has a longer note with a dash.
    for (int i = 1; i <= 30; ++i)
      lines.push_back(
          invoiceLine(i, i % 3 == 0 ? "Review of the front-end – accessibility" : "Implementation work",
                      i % 2 ? Json("Development") : Json("Design")));
    const auto bytes = buildInvoicePdf(
        invoiceDocumentValues(invoiceRecord(30, {{"lineItems", lines}, {"projectName", "Website Relaunch"}}),
                              {}, i18n),
        i18n);
    ASSERT_TRUE(bytes.has_value());
    const PdfReadback read(*bytes);
    const int timesheet = read.pageOf(language == Language::en ? "TIMESHEET" : "LEISTUNGSNACHWEIS");
    ASSERT_GT(timesheet, 1);
    for (const int page : {1, timesheet}) {
      const std::filesystem::path png =
          folder / ("invoice-pdf-" + std::string(code) + "-page" + std::to_string(page));
      // With -singlefile, pdftoppm renders the one page named by -f and -l at 110 dpi and adds
      // .png to the given name.
      const CommandOutput rendered =
          runCommand("pdftoppm -png -r 110 -singlefile -f " + std::to_string(page) + " -l " +
                     std::to_string(page) + " '" + read.path().string() + "' '" + png.string() + "'");
      ASSERT_EQ(rendered.status, 0) << rendered.text;
      // A file over 10,000 bytes is a rough check that the page was drawn and not left blank.
      EXPECT_GT(std::filesystem::file_size(png.string() + ".png"), 10'000U) << png;
    }
  }
}

} // namespace
} // namespace tallyhour
