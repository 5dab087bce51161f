/*
 * Tests how a dunning letter is put together and drawn. The fixture pins the clock to 30 Mar 2026,
 * 10:00 Berlin time, and builds a company, one current customer and one issued invoice. `letter()`
 * turns that invoice into a reminder at a chosen level and then into a `DunningLetter`. The tests
 * check the letter's plain text, its mailto link and the one-page PDF made by
 * `buildDunningLetterPdf`. The PDF is read back for its text positions and is also checked with
 * qpdf and pdftoppm.
 */
#include "billing/dunning/dunning_letter.hpp"
#include "billing/dunning/dunning_view.hpp"

#include "../pdf_readback.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace tallyhour::dunning {
namespace {

using namespace billing_testing;
using document::pt;

// Tolerance for comparing positions read back from the PDF, in the same units as `PdfLine`'s
// coordinates.
constexpr double near = 0.1;

class DunningLetterTest : public ::testing::Test {
protected:
  // `zone` is a member, so it sets TZ before `SetUp` runs. `tzset()` then makes the C library use
  // Berlin time for `localInstant`.
  void SetUp() override
  {
    ::tzset();
    now = localInstant({2026, 3, 30}, 10, 0);
    state.company = {.name = "Ada Consulting",
                     .address = "Main Street 1\n10115 Berlin",
                     .email = "ada@example.test",
                     .iban = "DE02 1203 0000 0000 2020 51",
                     .bic = "BYLADEM1001",
                     .bank = "Example Bank"};
    // The stored address has a blank line and stray spaces, and the email is padded. The expected
    // letter shows both trimmed.
    state.customers = CustomerList({Customer{.id = "c1",
                                             .name = "Acme GmbH",
                                             .address = "Harbour 2\n\n 20095 Hamburg ",
                                             .email = " billing@acme.test "}});
    // The invoice's customer copy has an old name and an empty email. The current customer record
    // `c1` supplies the recipient instead.
    invoice = {{"id", "i1"},
               {"number", "2026-0042"},
               {"issueDate", localInstant({2026, 3, 1}, 10, 0)},
               {"paymentTermDays", 14},
               {"grossTotal", 1000},
               {"status", "issued"},
               {"customer", {{"id", "c1"}, {"name", "Acme (old name)"}, {"email", ""}}}};
  }

  // Uses an empty dunning record, so no earlier reminders count. The level is passed explicitly
  // rather than suggested. `fee` switches the flat fee on or off.
  DunningLetter letter(int level, Language language = Language::en, bool fee = true) const
  {
    DunningSettings settings;
    settings.includeFlatFee = fee;
    return dunningLetter(invoice, reminderFor(invoice, {}, settings, now, level), state, I18n(language));
  }

  testing::ScopedEnv zone{"TZ", "Europe/Berlin"};
  Time now = 0;
  WorkspaceState state;
  Json invoice;
};

TEST_F(DunningLetterTest, WritesTheLinesInOrder)
{
  const DunningLetter made = letter(2);
  EXPECT_EQ(made.customerEmail, "billing@acme.test"); // the current customer record wins
  EXPECT_EQ(made.fileName, "Reminder-Level2-2026-0042.pdf");
  // Due 15 Mar (1 Mar plus 14 days), so 15 days overdue on 30 Mar. Interest is 100000 cents × 9 %
  // × 15/365 = 369.9, which rounds to 370, or €3.70. With the €40 fee the total is €1,043.70. The
  // deadline is Apr 13, 14 days after now.
  const std::string body =
      "Dear Sir or Madam,\n\n"
      "despite our reminder, invoice 2026-0042 dated Mar 1, 2026 is still open and now 15 days overdue. We "
      "must now urge you to settle it.\n\n"
      "Invoice amount: €1,000.00\n"
      "Late-payment interest (9% p.a., 15 days): €3.70\n"
      "Flat fee (§ 288 (5) BGB): €40.00\n"
      "Open total: €1,043.70\n\n"
      "Please transfer the open amount of €1,043.70 by Apr 13, 2026.\n\n"
      "Bank details:\n"
      "Bank: Example Bank\n"
      "IBAN: DE02 1203 0000 0000 2020 51\n"
      "BIC: BYLADEM1001\n"
      "Reference: 2026-0042\n\n"
      "Please settle the open amount within the stated deadline to avoid further steps and costs.\n\n"
      "Kind regards\n"
      "Ada Consulting";
  EXPECT_EQ(letterText(made, LetterHeader::none), body);
  EXPECT_EQ(letterText(made, LetterHeader::address),
            "Acme GmbH\nHarbour 2\n20095 Hamburg\n\nDunning notice for invoice 2026-0042\n\n" + body);

  // A blank IBAN leaves out the whole bank-details block, as the check on "Bankverbindung"
  // confirms.
  state.company.iban = " ";
  const std::string level1 = letterText(letter(1, Language::de), LetterHeader::none);
  // At level 1 no interest or fee lines appear, so the total equals the invoice amount. German
  // amounts put a no-break space before €.
  EXPECT_NE(level1.find("Rechnungsbetrag: 1.000,00\u00a0€\nOffener Gesamtbetrag: 1.000,00\u00a0€"),
            std::string::npos);
  EXPECT_NE(level1.find("war am 15.03.2026 zur Zahlung fällig"), std::string::npos);
  EXPECT_EQ(level1.find("Bankverbindung"), std::string::npos);
}

TEST_F(DunningLetterTest, EncodesTheMailProgramLink)
{
  // The address is trimmed, and its `?`, `=` and `@` are percent-encoded, so it cannot add further
  // mailto fields. Spaces become %20, newlines %0A, and Ä its UTF-8 bytes %C3%84.
  EXPECT_EQ(mailtoLink(" a?cc=b@x.test ", "Re: 1 & 2", "Line 1\nÄ"),
            "mailto:a%3Fcc%3Db%40x.test?subject=Re%3A%201%20%26%202&body=Line%201%0A%C3%84");
}

TEST_F(DunningLetterTest, DrawsTheLetterOnOnePage)
{
  const I18n i18n(Language::en);
  const auto bytes = buildDunningLetterPdf(letter(2), i18n);
  ASSERT_TRUE(bytes.has_value());
  const PdfReadback read(*bytes, "letter.pdf");
  EXPECT_EQ(read.pages(), 1);
  const PdfLine* subject = read.find("Dunning notice for invoice 2026-0042");
  ASSERT_NE(subject, nullptr);
  // The subject starts at the left margin, and each amount ends at the same right edge.
  EXPECT_NEAR(subject->left, 20, near);
  for (const std::string amount : {"€1,000.00", "€3.70", "€40.00"}) {
    const PdfLine* row = read.find(amount);
    ASSERT_NE(row, nullptr) << amount;
    EXPECT_NEAR(row->right, 190, near) << amount;
  }
  const PdfLine* total = read.find("Open total");
  ASSERT_NE(total, nullptr);
  EXPECT_NEAR(total->right, 190, near);
  const PdfLine* fee = read.find("Flat fee");
  ASSERT_NE(fee, nullptr);
  // The gap between the fee line and the total must leave at least 5 pt for the rule drawn between
  // them.
  EXPECT_GT(total->top - fee->bottom, 5 * pt); // room for the rule above the total
  const PdfLine* iban = read.exact("IBAN DE02 1203 0000 0000 2020 51");
  ASSERT_NE(iban, nullptr);
  EXPECT_NEAR(iban->left, 20, near);
  // qpdf exits non-zero if the PDF's structure is broken.
  const CommandOutput check = runCommand("qpdf --check '" + read.path().string() + "'");
  EXPECT_EQ(check.status, 0) << check.text;
}

TEST_F(DunningLetterTest, TheLongestLetterEndsAboveTheFooter)
{
  // Level 3 gives the longest text. Every language must still fit on one page.
  for (const Language language :
       {Language::en, Language::de, Language::fr, Language::es, Language::it, Language::nl}) {
    const I18n i18n(language);
    const auto bytes = buildDunningLetterPdf(letter(3, language), i18n);
    ASSERT_TRUE(bytes.has_value());
    const PdfReadback read(*bytes);
    ASSERT_EQ(read.pages(), 1);
    const PdfLine* signature = read.exact("Ada Consulting", 1);
    const PdfLine* page = read.find("1 / 1");
    ASSERT_NE(page, nullptr);
    // Larger coordinates lie lower on the page. Lines whose top is above the footer's top count
    // toward the lowest text bottom.
    double lowest = 0;
    for (const PdfLine& line : read.lines())
      if (line.top < page->top - 2)
        lowest = std::max(lowest, line.bottom);
    ASSERT_NE(signature, nullptr);
    // The body must end at least 4 pt above the footer. The language number names the failing
    // case.
    EXPECT_LT(lowest, page->top - 4 * pt) << static_cast<int>(language);
  }
}

TEST_F(DunningLetterTest, RendersTheGermanLevelTwoLetter)
{
  const I18n i18n(Language::de);
  const auto bytes = buildDunningLetterPdf(letter(2, Language::de), i18n);
  ASSERT_TRUE(bytes.has_value());
  const PdfReadback read(*bytes);
  ASSERT_NE(read.find("Mahnung zu Rechnung 2026-0042"), nullptr);
  const std::filesystem::path folder =
      std::filesystem::path(TALLYHOUR_SOURCE_DIR) / "build" / "e2e-screenshots";
  std::filesystem::create_directories(folder);
  // Renders the page at 110 dpi into a PNG beside the build.
  const CommandOutput rendered = runCommand("pdftoppm -png -r 110 -singlefile '" + read.path().string() +
                                            "' '" + (folder / "reminder-level2-de").string() + "'");
  ASSERT_EQ(rendered.status, 0) << rendered.text;
  // A file over 10,000 bytes shows the page was actually drawn, not left blank.
  EXPECT_GT(std::filesystem::file_size(folder / "reminder-level2-de.png"), 10'000U);
}

} // namespace
} // namespace tallyhour::dunning
