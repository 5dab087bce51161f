/*
 * Checks the document view built for an invoice record: a 51-hour record is cut into timesheet
 * pages of 22, 28 and 1 rows with running row numbers and per-page and total foot rows, while a
 * two-row preview keeps a details table, a draft title and the record itself for its PDF.
 */
#include "billing/views/invoice_document_view.hpp"

#include "../billing_fixture.hpp"
#include "../invoice_document/invoice_record.hpp"

#include <gtest/gtest.h>

namespace tallyhour {
namespace {

using namespace billing_testing;

class InvoiceDocumentViewTest : public BillingFixture {};

TEST_F(InvoiceDocumentViewTest, CutsTheTimesheetIntoPagesWithTheirFootRows)
{
  use(workspace({}, {{"bank", "Current Bank"}}));
  // The last page's foot shows the record's scale: 1.00 h for its single row and 51.00 h over all
  // 51 rows.
  const Json view = invoiceDocumentView(*store, invoiceRecord(51));
  EXPECT_TRUE(view["timesheetMode"].get<bool>());
  EXPECT_EQ(view["details"], nullptr);
  ASSERT_EQ(view["timesheetPages"].size(), 3U);
  const std::size_t sizes[] = {22, 28, 1};
  for (std::size_t page = 0; page < 3; ++page) {
    const Json& sheet = view["timesheetPages"][page];
    EXPECT_EQ(sheet["rows"].size(), sizes[page]);
    // Every page ends with its own total; the last one adds the grand total, giving two foot rows.
    EXPECT_EQ(sheet["foot"].size(), page == 2 ? 2U : 1U);
  }
  // Page 1 holds rows 1 to 22, so page 2 starts at 23.
  EXPECT_EQ(view["timesheetPages"][1]["rows"][0][0], "23") << "numbers run on across pages";
  EXPECT_EQ(view["timesheetPages"][2]["foot"],
            Json::parse(R"([{"label":"Captured time on this page","hours":"1.00"},
                            {"label":"Captured time total","hours":"51.00"}])"));
  EXPECT_EQ(view["summary"]["timesheetDetails"], Json::array({"Details see following pages from page 2.",
                                                              "Details see following pages from page 3."}));
  // The bank name comes from the company settings passed to workspace; the invoice number doubles
  // as the payment reference.
  EXPECT_EQ(view["bankLine"],
            "Bank: Current Bank · IBAN: DE00 1234 · BIC: SPREDEBBXXX · Payment reference: 2026-0001");
  EXPECT_EQ(view["fileName"], "Invoice-2026-0001.pdf");
  EXPECT_EQ(view["previewRecord"], nullptr);
}

TEST_F(InvoiceDocumentViewTest, KeepsThePreviewRecordForItsPdf)
{
  use(workspace({}));
  const Json preview = invoiceRecord(2, {{"preview", true}});
  const Json view = invoiceDocumentView(*store, preview);
  EXPECT_TRUE(view["draft"].get<bool>());
  EXPECT_EQ(view["title"], "Preview – Invoice 2026-0001");
  // The view hands back the preview record unchanged, so its PDF can be rendered from the same
  // data.
  EXPECT_EQ(view["previewRecord"], preview);
  EXPECT_FALSE(view["timesheetMode"].get<bool>());
  EXPECT_EQ(view["details"]["rows"].size(), 2U);
  EXPECT_TRUE(view["timesheetPages"].empty());
}

} // namespace
} // namespace tallyhour
