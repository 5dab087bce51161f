/*
 * Checks invoiceDocumentValues, which turns a stored invoice Json, the current CompanyProfile and
 * an I18n into the texts an invoice document shows, and checks invoiceFileName. Invoices come from
 * invoiceRecord, given a count and fields to override. The fixture sets TZ to Berlin, so issue and
 * due dates fall on fixed local days.
 */
#include "billing/invoice_document/invoice_document_values.hpp"

#include "invoice_record.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tallyhour {
namespace {

using namespace billing_testing;

class InvoiceDocumentValuesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  // The current profile defaults to an empty one; tests that check merging pass their own.
  static InvoiceDocumentValues values(const Json& invoice, Language language = Language::en,
                                      const CompanyProfile& current = {})
  {
    return invoiceDocumentValues(invoice, current, I18n(language));
  }
};

// Meta rows with an empty value are left out: blanking the customer number and the VAT ID turns
// five rows into three, and a one-day service period shows just that day.
TEST_F(InvoiceDocumentValuesTest, ListsOnlyTheMetaRowsThatAreSet)
{
  EXPECT_EQ(values(invoiceRecord(1)).meta.size(), 5U);
  const auto bare = values(invoiceRecord(1, {{"customer", {{"number", ""}}}, {"company", {{"vatId", ""}}}}));
  ASSERT_EQ(bare.meta.size(), 3U);
  EXPECT_EQ(bare.meta[0], (std::pair<std::string, std::string>{"Invoice no.", "2026-0001"}));
  EXPECT_EQ(bare.meta[2], (std::pair<std::string, std::string>{"Service period", "Jan 5, 2026"}));
  EXPECT_EQ(bare.footerDetails, (std::vector<std::string>{"Main Street 1, 10115 Berlin", "ada@example.com"}));
}

TEST_F(InvoiceDocumentValuesTest, WritesThePeriodAndThePaymentSentence)
{
  // Three hours at 80,00 € plus 19 % VAT gives 3 × 80 × 1.19 = €285.60, and one hour gives €95.20.
  // With a term of 0 days and no bank data, the sentence ends right after the amount and no bank
  // lines are made.
  const auto full = values(invoiceRecord(3));
  EXPECT_EQ(full.period, "Jan 5, 2026 – Jan 7, 2026");
  EXPECT_EQ(full.paymentSentence,
            "Please transfer the total amount of €285.60 by Feb 28, 2026 to the following account:");
  EXPECT_EQ(full.bankLine, "Bank: Spree Bank · IBAN: DE02 1001 0010 0006 8201 01 · BIC: SPREDEBBXXX · "
                           "Payment reference: 2026-0001");

  const auto bare = values(
      invoiceRecord(1, {{"paymentTermDays", 0}, {"company", {{"bank", ""}, {"iban", ""}, {"bic", ""}}}}));
  EXPECT_EQ(bare.paymentSentence, "Please transfer the total amount of €95.20.");
  EXPECT_TRUE(bare.bankLines.empty());
  EXPECT_EQ(bare.bankLine, "");
  EXPECT_EQ(bare.iban, "");

  const auto german = values(invoiceRecord(3), Language::de);
  EXPECT_EQ(german.period, "05.01.2026 – 07.01.2026");
  EXPECT_EQ(german.netHint, "3,00 Std. (¼ Std.) × 80,00\u00a0€");
  EXPECT_EQ(german.vatLabel, "zzgl. USt. 19 %");
}

// Berlin's clocks go forward on 2026-03-29 and back on 2026-10-25: a term counts calendar days, so
// the due date does not move with the hour those days gain or lose.
TEST_F(InvoiceDocumentValuesTest, TheDueDateCountsCalendarDaysAcrossClockChanges)
{
  // Adding 14 × 24 hours to 2026-03-20 23:30 CET would reach 2026-04-04 00:30 CEST, and adding it
  // to 2026-10-20 00:30 CEST would reach 2026-11-02 23:30 CET. Counting calendar days gives April
  // 3 and November 3.
  struct Case {
    Time issued;
    int termDays;
    const char* dueDate;
  };
  const Case cases[] = {
      {1'774'045'800'000, 14, "Apr 3, 2026"}, // 2026-03-20 23:30 CET
      {1'792'449'000'000, 14, "Nov 3, 2026"}, // 2026-10-20 00:30 CEST
      {1'792'449'000'000, 0, "Oct 20, 2026"},
      {invoiceDay, 31, "Feb 5, 2026"},
  };
  for (const Case& c : cases) {
    const auto shown = values(invoiceRecord(1, {{"issueDate", c.issued}, {"paymentTermDays", c.termDays}}));
    EXPECT_EQ(shown.dueDate, c.dueDate) << c.issued << " + " << c.termDays;
  }
}

TEST_F(InvoiceDocumentValuesTest, TakesTheCurrentCompanysNonEmptyBankDetails)
{
  // A current value that is not empty wins even if it is only blanks. The IBAN "  " shows
  // untrimmed in bankLines and trims to "" in iban, and the BIC also comes from the current
  // profile.
  CompanyProfile current;
  current.iban = "  ";
  current.bic = "NEWBIC";
  const auto merged = values(invoiceRecord(1, {{"company", {{"iban", ""}}}}), Language::en, current);
  EXPECT_EQ(merged.iban, "") << "blank after trimming";
  EXPECT_EQ(merged.bankLines[1], "IBAN:   ");
  EXPECT_EQ(merged.bankLines[2], "BIC: NEWBIC");
}

TEST_F(InvoiceDocumentValuesTest, NamesThePreviewAndTheFile)
{
  EXPECT_EQ(values(invoiceRecord(1, {{"preview", true}})).title, "Preview – Invoice 2026-0001");
  EXPECT_EQ(values(invoiceRecord(1)).title, "Invoice 2026-0001");
  // The file name keeps the number as stored, slash included, and takes its word from the
  // language.
  EXPECT_EQ(invoiceFileName(invoiceRecord(1, {{"number", "A/7"}}), I18n(Language::en)), "Invoice-A/7.pdf");
  EXPECT_EQ(invoiceFileName(invoiceRecord(1), I18n(Language::de)), "Rechnung-2026-0001.pdf");
}

TEST_F(InvoiceDocumentValuesTest, DerivesTimesheetModeTimesAndGroups)
{
  const struct {
    Json extra;
    int items;
    int limit;
    bool timesheet;
  } cases[] = {
      {{{"invoiceInlineItemLimit", 8}}, 8, 8, false},
      {{{"invoiceInlineItemLimit", 8}}, 9, 8, true},
      {{{"invoiceInlineItemLimit", 0}}, 2, 1, true},
      {{{"invoiceInlineItemLimit", 99}}, 20, 20, false},
      {{{"invoiceInlineItemLimit", nullptr}, {"company", {{"invoiceInlineItemLimit", 3}}}}, 3, 3, false}};
  // inlineLimit is clamped to 1..20 and falls back to the company's value when the invoice's is
  // null. timesheetMode is on only when the items outnumber that limit, as in 9 > 8 and 2 > 1.
  for (const auto& c : cases) {
    const auto derived = values(invoiceRecord(c.items, c.extra));
    EXPECT_EQ(derived.inlineLimit, c.limit) << c.extra.dump();
    EXPECT_EQ(derived.timesheetMode, c.timesheet) << c.extra.dump();
  }

  // Without stored times the total is summed and rounded with the invoice's mode; without stored
  // groups they are computed from the line items.
  Json lines =
      Json::array({invoiceLine(1, "Review", "Design"), invoiceLine(2, "Review"), invoiceLine(3, "Review")});
  // Ten minutes plus two one-hour lines make 130 minutes, or 2.17 hours; rounding up to the
  // started quarter gives 135 minutes, or 2.25 hours.
  lines[0]["durationMs"] = 10 * 60'000;
  Json invoice = invoiceRecord(3, {{"lineItems", lines}, {"roundingMode", "up"}, {"netTotal", 220}});
  invoice.erase("totalDurationMs");
  invoice.erase("billableMs");
  const auto derived = values(invoice);
  EXPECT_EQ(derived.totalHours, "2.17");
  EXPECT_EQ(derived.billedHours, "2.25");
  EXPECT_EQ(derived.notes.front(),
            "Working time is rounded up to the next started quarter hour for billing.");
  ASSERT_EQ(derived.groups.size(), 2U);
  EXPECT_EQ(derived.groups[1].activity, "No activity");
  EXPECT_EQ(derived.groups[1].captured, "2.00");
  EXPECT_EQ(derived.lines[0].description, "Review");
  EXPECT_EQ(derived.lines[1].description, "same as previous") << "the notes are compared, not the activities";
  EXPECT_EQ(derived.lines[2].description, "same as previous");

  // The plain record gets the commercial rounding note, and smallBusiness adds the VAT exemption
  // note after it.
  const auto small = values(invoiceRecord(1, {{"smallBusiness", true}}));
  EXPECT_EQ(small.notes, (std::vector<std::string>{
                             "Working time is commercially rounded to full quarter hours for billing.",
                             "According to § 19 UStG, no VAT is charged (small business regulation)."}));
}

} // namespace
} // namespace tallyhour
