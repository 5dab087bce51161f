/*
 * Tests how an invoice record becomes an e-invoice model and how `checkEInvoice` judges it. The
 * free-text address parser and the stored e-invoice settings are covered first. Then come the
 * model built from the fixture's invoice and its lines, and fields filled from current master
 * data. Later tests cover the due date, malformed records, the full ordered list of check issues,
 * and sums with allowances, charges and prepayments. The last test covers export file names.
 */
#include "billing/einvoice/einvoice_check.hpp"
#include "billing/einvoice/einvoice_writer.hpp"

#include "einvoice_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallyhour {
namespace {

using einvoice_testing::EInvoiceTest;
using einvoice_testing::issuedInvoice;
using einvoice_testing::march20;
using einvoice_testing::modelOf;
using ::testing::ElementsAre;

TEST(EInvoiceAddressTest, ParsesFreeTextAddresses)
{
  struct Case {
    std::string text;
    EInvoiceAddress expected;
  };
  // A country line or a prefix before the postal code (D-, A-, CH-) sets the country. Without
  // either it is DE. The postal code line splits into code and city. Other non-blank lines are
  // trimmed and joined with ", " into the street.
  const std::vector<Case> cases{
      {"Musterweg 1\nD-12345 Berlin\nDeutschland", {"Musterweg 1", "12345", "Berlin", "DE"}},
      {"Musterweg 1\n12345 Berlin", {"Musterweg 1", "12345", "Berlin", "DE"}},
      {"Ring 2\n1010 Wien\nAT", {"Ring 2", "1010", "Wien", "AT"}},
      {"Ring 2\nA-1010 Wien\nÖSTERREICH", {"Ring 2", "1010", "Wien", "AT"}},
      {"  c/o Büro  \r\n\r\nGasse 3\nCH-8001 Zürich\n  Schweiz. ",
       {"c/o Büro, Gasse 3", "8001", "Zürich", "CH"}},
      {"Rue 4\n75001 Paris\nFrance\n", {"Rue 4", "75001", "Paris", "FR"}},
      {"Keizersgracht 1\n1015 Amsterdam\nNL\nUnit 2", {"Keizersgracht 1, Unit 2", "1015", "Amsterdam", "NL"}},
      // Three digits are no postal code; six neither; a lower-case prefix is none.
      {"Street 9\n123 Town", {"Street 9, 123 Town", "", "", "DE"}},
      {"Street 9\n123456 Town", {"Street 9, 123456 Town", "", "", "DE"}},
      {"Street 9\nd-12345 Town", {"Street 9, d-12345 Town", "", "", "DE"}},
      {"12345", {"12345", "", "", "DE"}},
      {"", {"", "", "", "DE"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseAddress(c.text), c.expected) << c.text;
}

TEST(EInvoiceAddressTest, SettingsAreNormalisedAndOverlayFieldByField)
{
  // Strings are trimmed, the country code is upper-cased, a non-string city is dropped, and a
  // buyer address that is not an object becomes empty.
  const EInvoiceSettings settings = readEInvoiceSettings(
      Json{{"sellerAddress", {{"street", "  Neuer Weg 2 "}, {"countryCode", " at "}, {"city", 5}}},
           {"buyerAddresses", {{"acme", {{"postalCode", "20457"}}}, {"broken", "not an address"}}}});
  EXPECT_EQ(settings.sellerAddress, (EInvoiceAddress{"Neuer Weg 2", "", "", "AT"}));
  EXPECT_EQ(settings.buyerAddresses.at("acme"), (EInvoiceAddress{"", "20457", "", ""}));
  EXPECT_EQ(settings.buyerAddresses.at("broken"), EInvoiceAddress{});
  EXPECT_EQ(readEInvoiceSettings(toJson(settings)), settings);
  EXPECT_EQ(readEInvoiceSettings(Json("garbage")), EInvoiceSettings{});
  // `overlaid` takes each non-empty settings field and keeps the parsed value elsewhere.
  EXPECT_EQ(overlaid({"Musterweg 1", "12345", "Berlin", "DE"}, settings.sellerAddress),
            (EInvoiceAddress{"Neuer Weg 2", "12345", "Berlin", "AT"}));
}

TEST_F(EInvoiceTest, BuildsTheModelOfAnIssuedInvoice)
{
  const EInvoiceModel model = modelOf(issuedInvoice());
  EXPECT_EQ(model.specificationId, xrechnungSpecificationId);
  EXPECT_EQ(model.invoiceNumber, "2026-0007");
  // 380 is the type code the model uses for this invoice. Don't interpret it further.
  EXPECT_EQ(model.invoiceTypeCode, "380");
  EXPECT_EQ(model.currency, "EUR");
  EXPECT_EQ(model.buyerReference, "K-100");
  EXPECT_EQ(model.seller.address, (EInvoiceAddress{"Musterweg 1", "12345", "Berlin", "DE"}));
  EXPECT_EQ(model.seller.contactName, "Ada Consulting");
  EXPECT_EQ(model.seller.electronicAddress, "ada@example.org");
  EXPECT_EQ(model.buyer.address, (EInvoiceAddress{"Hafenstraße 5", "20095", "Hamburg", "DE"}));
  EXPECT_EQ(model.payment, (EInvoicePayment{"DE02120300000000202051", "BYLADEM1001", "Example Bank"}));
  // 19 % of 42.50 is 8.075: 8.08 exactly, gross 50.58.
  EXPECT_EQ(model.taxes, std::vector<EInvoiceTax>({{"S", 1900, 4250, 808, ""}}));
  EXPECT_EQ(model.totals, (EInvoiceTotals{.lineNetTotal = 4250,
                                          .taxExclusiveAmount = 4250,
                                          .taxAmount = 808,
                                          .taxInclusiveAmount = 5058,
                                          .payableAmount = 5058}));
  // The line holds id, name, quantity (0.5 h as 5000), unit, price, net, category and rate.
  EXPECT_THAT(model.lines, ElementsAre(EInvoiceLine{"1", "Development", 5000, "HUR", 8500, 4250, "S", 1900}));
  EXPECT_TRUE(checkEInvoice(&model).valid()) << toJson(model).dump();
}

TEST_F(EInvoiceTest, StoredVatOrGrossThatDiffersFromTheExactOneIsAnOpenItem)
{
  // Stored VAT or gross that differs from the computed cents, or is not a number, is reported. The
  // model itself always uses the computed 808.
  for (const Json& stored :
       {Json{{"vatAmount", 8.07}}, Json{{"grossTotal", 50.57}}, Json{{"vatAmount", "8.08"}}}) {
    const EInvoiceModel model = modelOf(issuedInvoice(stored));
    EXPECT_EQ(model.totals.taxAmount, 808) << stored.dump();
    EXPECT_THAT(checkEInvoice(&model).issues, ElementsAre("TAX_CALCULATION_MISMATCH")) << stored.dump();
  }
}

TEST_F(EInvoiceTest, SmallBusinessIsExemptWithoutVatId)
{
  const EInvoiceModel model = modelOf(issuedInvoice({{"smallBusiness", true},
                                                     {"vatRate", 0},
                                                     {"vatAmount", 0},
                                                     {"grossTotal", 42.5},
                                                     {"company", {{"vatId", ""}}}}));
  EXPECT_TRUE(model.smallBusiness);
  // Small-business invoices use category E with the fixed exemption reason and no tax, so payable
  // equals net.
  EXPECT_EQ(model.taxes,
            std::vector<EInvoiceTax>({{"E", 0, 4250, 0, std::string(smallBusinessExemptionReason)}}));
  EXPECT_EQ(model.lines.at(0).vatCategory, "E");
  EXPECT_EQ(model.totals.payableAmount, 4250);
  // The company copy lost its other fields here: the check names them, but not the VAT id.
  const auto issues = checkEInvoice(&model).issues;
  // Without VAT there is no seller-VAT-id issue.
  EXPECT_EQ(std::ranges::count(issues, std::string_view("SELLER_VAT_ID")), 0);
}

TEST_F(EInvoiceTest, LinesFollowTheActivityGroups)
{
  struct Case {
    Time billableMs;
    Quantity quantity;
    std::string text;
  };
  // Quantity is in ten-thousandths of an hour. 44,100,000 ms is 12.25 h. 1,200,000 ms is a third
  // of an hour, kept as 3333. The text drops trailing zeros.
  for (const Case& c : std::vector<Case>{{44'100'000, 122'500, "12.25"},
                                         {36'000'000, 100'000, "10"},
                                         {1'200'000, 3'333, "0.3333"},
                                         {0, 0, "0"}}) {
    const EInvoiceModel model = modelOf(issuedInvoice(
        {{"activityGroups",
          Json::array({{{"activityName", "  Dev "}, {"billableMs", c.billableMs}, {"netAmount", 42.5}}})}}));
    ASSERT_EQ(model.lines.size(), 1U);
    EXPECT_EQ(model.lines[0].quantity, c.quantity);
    EXPECT_EQ(quantityText(model.lines[0].quantity), c.text);
    EXPECT_EQ(model.lines[0].name, "Dev");
    EXPECT_EQ(model.lines[0].netPrice, 8500); // the invoice's rate when the group has none
  }
  // Without stored groups they are computed from the line items; malformed items do not count.
  const Json items =
      Json::array({{{"activityId", "a"}, {"activityName", "Design"}, {"durationMs", 1'200'000}},
                   {{"activityId", nullptr}, {"durationMs", 600'000}},
                   "not an item",
                   {{"activityId", "a"}, {"durationMs", "long"}}});
  Json invoice = issuedInvoice({{"lineItems", items}});
  invoice.erase("activityGroups");
  const EInvoiceModel computed = modelOf(invoice);
  ASSERT_EQ(computed.lines.size(), 2U);
  EXPECT_EQ(computed.lines[0].name, "Design");
  EXPECT_EQ(computed.lines[1].name, "No activity");
  EXPECT_EQ(computed.lines[0].lineNetAmount + computed.lines[1].lineNetAmount, 4250);
  EXPECT_TRUE(checkEInvoice(&computed).valid());
}

TEST_F(EInvoiceTest, CompletesEmptyCopyFieldsFromCurrentMasterData)
{
  Json invoice = issuedInvoice();
  invoice["company"]["email"] = " ";
  invoice["company"].erase("phone");
  invoice["customer"]["number"] = "";
  // The blank copy email is filled from the profile, and the name list records it. The copy's name
  // is kept. The phone stays empty because the profile's phone is empty too, which the check
  // reports.
  CompanyProfile company{.name = "Renamed Ltd", .email = "new@example.org", .phone = ""};
  // Only the customer with the copy's id "acme" supplies the missing number.
  const std::vector<Customer> customers{{.id = "other", .number = "X-1"},
                                        {.id = "acme", .email = "x@y", .number = "K-200"}};
  const EInvoiceModel model = modelOf(invoice, {}, company, customers);
  EXPECT_EQ(model.seller.email, "new@example.org");
  EXPECT_EQ(model.seller.name, "Ada Consulting"); // the issued copy wins where it has a value
  EXPECT_EQ(model.seller.phone, "");
  EXPECT_THAT(model.sellerLiveFilled, ElementsAre("email"));
  EXPECT_THAT(model.buyerLiveFilled, ElementsAre("number"));
  EXPECT_EQ(model.buyerReference, "K-200");
  EXPECT_THAT(checkEInvoice(&model).issues, ElementsAre("SELLER_PHONE"));
}

TEST_F(EInvoiceTest, BuyerReferenceFallsBackToTheInvoiceNumberAndOverridesApply)
{
  Json invoice = issuedInvoice();
  invoice["customer"].erase("number");
  invoice["customer"]["address"] = "Hafenstraße 5\nHamburg";
  EInvoiceSettings settings;
  // Overrides are keyed by customer id, so the "other" entry is ignored. The address has no postal
  // line, so "Hamburg" joins the street and the city stays empty.
  settings.buyerAddresses["acme"] = {"", "20457", "", ""};
  settings.buyerAddresses["other"] = {"", "99999", "", ""};
  settings.sellerAddress = {"", "", "", "AT"};
  const EInvoiceModel model = modelOf(invoice, settings);
  EXPECT_EQ(model.buyerReference, "2026-0007");
  EXPECT_EQ(model.buyer.address, (EInvoiceAddress{"Hafenstraße 5, Hamburg", "20457", "", "DE"}));
  EXPECT_EQ(model.seller.address.countryCode, "AT");
  EXPECT_THAT(checkEInvoice(&model).issues, ElementsAre("BUYER_CITY"));
}

TEST_F(EInvoiceTest, DueDateIsCountedInLocalCalendarDays)
{
  // 2026-03-20 10:00 plus 14 days crosses the change to summer time: still 10:00 on April 3.
  const EInvoiceModel model = modelOf(issuedInvoice());
  ASSERT_TRUE(model.dueDate.has_value());
  EXPECT_EQ(*model.dueDate, localInstant({2026, 4, 3}, 10, 0));
  // A zero, negative, string or null term gives no due date.
  for (const Json& term : {Json(0), Json(-3), Json("14"), Json(nullptr)})
    EXPECT_FALSE(modelOf(issuedInvoice({{"paymentTermDays", term}})).dueDate.has_value()) << term.dump();
  // A fractional term is truncated: 1.9 becomes 1 day.
  EXPECT_EQ(modelOf(issuedInvoice({{"paymentTermDays", 1.9}})).dueDate, localInstant({2026, 3, 21}, 10, 0));
}

TEST_F(EInvoiceTest, MalformedRecordsGiveIssuesNeverExceptions)
{
  // Non-object records and objects with wrong field types still yield a model. The first issue is
  // always the missing invoice number.
  for (const Json& invoice : {Json("text"), Json(nullptr), Json::array({1, 2}), Json::object(),
                              Json{{"number", 7},
                                   {"company", "x"},
                                   {"customer", Json::array()},
                                   {"activityGroups", 3},
                                   {"netTotal", "100"},
                                   {"issueDate", "today"},
                                   {"lineItems", {{"k", 1}}}}}) {
    const EInvoiceModel model = modelOf(invoice);
    const EInvoiceCheck check = checkEInvoice(&model);
    EXPECT_FALSE(check.valid()) << invoice.dump();
    EXPECT_EQ(check.issues.front(), "INVOICE_NUMBER");
  }
}

TEST_F(EInvoiceTest, CheckNamesEveryIssueInItsOrder)
{
  EInvoiceModel empty;
  // This id is not the accepted specification id, so the check reports BAD_SPECIFICATION_ID.
  empty.specificationId = "urn:cen.eu:en16931:2017#compliant#urn:xoev-de:kosit:standard:xrechnung_2.3";
  empty.taxes = {{"S", 0, 100, 0, ""}};
  // The totals are chosen so that every sum check fails. The one tax entry has rate 0 in category
  // S, which gives BAD_TAX_RATE.
  empty.totals = {.lineNetTotal = 100,
                  .taxExclusiveAmount = 90,
                  .taxAmount = 5,
                  .taxInclusiveAmount = 96,
                  .payableAmount = 97};
  empty.storedTaxDiffers = true;
  EXPECT_THAT(checkEInvoice(&empty).issues,
              ElementsAre("INVOICE_NUMBER", "ISSUE_DATE", "CURRENCY", "BUYER_REFERENCE", "SELLER_NAME",
                          "SELLER_CITY", "SELLER_POSTAL_CODE", "SELLER_COUNTRY", "SELLER_EMAIL",
                          "SELLER_CONTACT_NAME", "SELLER_PHONE", "SELLER_VAT_ID", "BUYER_NAME", "BUYER_CITY",
                          "BUYER_POSTAL_CODE", "BUYER_COUNTRY", "BUYER_EMAIL", "NO_LINES",
                          "BAD_SPECIFICATION_ID", "LINE_SUM_MISMATCH", "TAX_EXCLUSIVE_MISMATCH",
                          "GRAND_TOTAL_MISMATCH", "PAYABLE_MISMATCH", "TAX_BASE_MISMATCH",
                          "TAX_AMOUNT_MISMATCH", "BAD_TAX_RATE", "TAX_CALCULATION_MISMATCH"));
  // With no model the check reports only NO_MODEL.
  EXPECT_THAT(checkEInvoice(nullptr).issues, ElementsAre("NO_MODEL"));
}

TEST_F(EInvoiceTest, CheckCountsAllowancesChargesPrepaidAndEverySubtotal)
{
  EInvoiceModel model = modelOf(issuedInvoice());
  // Two rates: 42.50 at 19 % and 10.00 at 7 %, 5.00 allowance, 1.00 charge, 20.00 paid before.
  model.lines.push_back({"2", "Book", 10000, "C62", 1000, 1000, "S", 700});
  model.taxes = {{"S", 1900, 3750, 713, ""}, {"S", 700, 1100, 77, ""}};
  // 5250 − 500 + 100 = 4850 tax-exclusive, which matches the bases 3750 + 1100. Tax is 19 % of
  // 3750 = 712.5, rounded to 713, plus 77, giving 790. The total is 5640. Payable is 5640 − 2000 +
  // 1 = 3641.
  model.totals = {.lineNetTotal = 5250,
                  .allowanceTotal = 500,
                  .chargeTotal = 100,
                  .taxExclusiveAmount = 4850,
                  .taxAmount = 790,
                  .taxInclusiveAmount = 5640,
                  .prepaidAmount = 2000,
                  .roundingAmount = 1,
                  .payableAmount = 3641};
  EXPECT_TRUE(checkEInvoice(&model).valid());
  model.taxes.pop_back();
  // Without the 7 % entry the bases sum to 3750 and the tax to 713, so only the two tax sums fail.
  EXPECT_THAT(checkEInvoice(&model).issues, ElementsAre("TAX_BASE_MISMATCH", "TAX_AMOUNT_MISMATCH"));
}

TEST(EInvoiceFileNameTest, KeepsOnlySafeCharacters)
{
  // Spaces and other characters outside letters, digits, `.`, `_` and `-` become one `-` per run,
  // while existing hyphens stay. Leading and trailing hyphens and spaces are trimmed. An empty
  // result becomes "export".
  const std::vector<std::pair<std::string, std::string>> cases{{"2026/07 A", "XRechnung-2026-07-A.xml"},
                                                               {" 2026-0007 ", "XRechnung-2026-0007.xml"},
                                                               {"Rg. 12_ä//b", "XRechnung-Rg.-12_-b.xml"},
                                                               {"a-/b", "XRechnung-a--b.xml"},
                                                               {"//", "XRechnung-export.xml"},
                                                               {"", "XRechnung-export.xml"},
                                                               {"--x--", "XRechnung-x.xml"}};
  for (const auto& [number, expected] : cases)
    EXPECT_EQ(eInvoiceFileName(number), expected) << number;
}

} // namespace
} // namespace tallyhour
