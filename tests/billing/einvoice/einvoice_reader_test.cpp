/*
 * Tests how received e-invoices are read: readEInvoice turns UBL or CII text into an EInvoiceModel
 * or an error code, and checkEInvoice lists the issues it finds in that model. Official sample
 * files come from the shared fixture folder. Hand-built documents cover credit notes, tax
 * subtotals, exempt CII files, refused input and oversized input. A seeded random round trip
 * writes issued invoices with writeEInvoiceXml and reads them back. The helpers reduce each result
 * to a plain value, "read" or an error code, or the list of issue codes, so case tables can
 * compare one string or one vector per case.
 */
#include "billing/einvoice/einvoice_check.hpp"
#include "billing/einvoice/einvoice_reader.hpp"
#include "billing/einvoice/einvoice_writer.hpp"

#include "einvoice_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace tallyhour {
namespace {

using einvoice_testing::EInvoiceTest;
using einvoice_testing::issuedInvoice;
using einvoice_testing::modelOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Loads a received sample byte for byte. A missing file fails the test through EXPECT_TRUE but
// still returns what was read, normally an empty string, which the reader then refuses as EMPTY.
std::string receivedSample(const std::string& name)
{
  std::ifstream in(std::string(TALLYHOUR_SHARED_FIXTURES) + "/xrechnung/received/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the checker and keeps only its issue codes, in the checker's order, so tests can compare
// them as a vector.
std::vector<std::string_view> issuesOf(const EInvoiceModel& model)
{
  return checkEInvoice(&model).issues;
}

// Gives "read" when a model came back and the error code otherwise, so successes and refusals
// share one table column.
std::string errorOf(std::string_view text)
{
  const auto read = readEInvoice(text);
  return read ? "read" : read.error().code;
}

// Each sample is read from its UBL file and from its CII file. Both must give the same number,
// issue date, payable amount in cents, line count and issues; only the format differs. For
// example, 33690 is a payable amount of 336.90.
TEST_F(EInvoiceTest, ReadsTheOfficialSamplesInBothSyntaxes)
{
  struct Sample {
    std::string file;
    std::string number;
    LocalDate issued;
    Cents payable;
    std::size_t lines;
    std::vector<std::string_view> issues;
  };
  const std::vector<Sample> samples{
      {"01.01a-INVOICE", "123456XX", {2016, 4, 4}, 33690, 2, {}},
      {"01.02a-INVOICE", "123456", {2016, 6, 21}, 1260, 1, {}},
      {"01.03a-INVOICE", "RR123456", {2016, 6, 24}, 18220, 2, {}},
      {"01.04a-INVOICE", "1234/78/901", {2016, 6, 16}, 12000, 1, {}},
      {"01.05a-INVOICE", "PRG1502112", {2015, 4, 24}, 1055530, 4, {}},
      {"01.06a-INVOICE", "R123456789", {2016, 7, 6}, 2170170, 7, {}},
      {"01.07a-INVOICE", "R1234567", {2016, 6, 30}, 4522, 1, {}},
      {"01.08a-INVOICE", "R123456789", {2016, 1, 18}, 282587, 1, {}},
      {"01.09a-INVOICE", "R123456", {2016, 4, 6}, 719712, 1, {}},
      {"01.10a-INVOICE", "Rechnungsnummer", {2016, 6, 27}, 259420, 1, {}},
      // This sample names no VAT identifier for the seller at all.
      {"01.05_minimal_test", "1234567", {2018, 4, 13}, 474375, 1, {"SELLER_VAT_ID"}},
      {"01.06_minimal_test", "1234567", {2018, 4, 13}, 474375, 1, {}},
  };
  for (const Sample& sample : samples) {
    for (const auto& [suffix, format] :
         {std::pair{"_ubl.xml", EInvoiceFormat::ubl}, std::pair{"_uncefact.xml", EInvoiceFormat::cii}}) {
      const std::string file = sample.file + suffix;
      const auto read = readEInvoice(receivedSample(file));
      // The ASSERT ends the whole test at the first unreadable file. The streamed error() is only
      // evaluated when the assertion fails, so it is never called on a success.
      ASSERT_TRUE(read.has_value()) << file << ": " << read.error().code;
      EXPECT_EQ(read->format, format) << file;
      EXPECT_EQ(read->specificationId, xrechnungSpecificationId) << file;
      EXPECT_EQ(read->invoiceNumber, sample.number) << file;
      ASSERT_TRUE(read->issueDate.has_value()) << file;
      EXPECT_EQ(localDateOf(*read->issueDate), sample.issued) << file;
      EXPECT_EQ(read->totals.payableAmount, sample.payable) << file;
      EXPECT_EQ(read->lines.size(), sample.lines) << file;
      // The issue list must match exactly and in order, and an empty list means the checker raised
      // nothing.
      EXPECT_EQ(issuesOf(*read), sample.issues) << file;
    }
  }
}

// Field values stay as the file writes them, with no normalising: the date text keeps each
// syntax's own form and the VAT id keeps its space.
TEST_F(EInvoiceTest, ReadsFieldsAsTheFileHoldsThem)
{
  const auto cii = readEInvoice(receivedSample("01.01a-INVOICE_uncefact.xml"));
  ASSERT_TRUE(cii.has_value());
  EXPECT_EQ(cii->issueDateText, "20160404"); // eight digits without separators
  EXPECT_EQ(cii->buyerReference, "04011000-12345-03");
  EXPECT_EQ(cii->invoiceTypeCode, "380");
  EXPECT_EQ(cii->seller.name, "[Seller name]");
  EXPECT_EQ(cii->seller.vatId, "DE 123456789");
  EXPECT_EQ(cii->seller.contactName, "nicht vorhanden");
  EXPECT_EQ(cii->seller.phone, "+49 1234-5678");
  EXPECT_EQ(cii->seller.email, "seller@email.de");
  EXPECT_EQ(cii->seller.address,
            (EInvoiceAddress{"[Seller address line 1]", "12345", "[Seller city]", "DE"}));
  EXPECT_EQ(cii->buyer.email, "buyer@info.de"); // no contact: the electronic address
  EXPECT_EQ(cii->payment.iban, "DE75512108001245126199");
  // Quantities are held in ten-thousandths and rates in hundredths of a percent; the credit-note
  // test reads 0.5 hours as 5000 and 19 % as 1900. Here 10000 is one unit, 700 is 7 %, and 28879
  // is the price and line amount in cents.
  EXPECT_EQ(cii->lines.at(0),
            (EInvoiceLine{"Zeitschrift [...]", "Zeitschrift [...]", 10000, "XPP", 28879, 28879, "S", 700}));
  EXPECT_FALSE(cii->smallBusiness);

  const auto ubl = readEInvoice(receivedSample("01.01a-INVOICE_ubl.xml"));
  ASSERT_TRUE(ubl.has_value());
  EXPECT_EQ(ubl->issueDateText, "2016-04-04");
  EXPECT_EQ(ubl->seller.name, "[Seller trading name]"); // the party name before the legal name
  // The two syntaxes of one sample must agree on the VAT id, totals, tax breakdown and IBAN, even
  // where their text forms differ.
  EXPECT_EQ(ubl->seller.vatId, cii->seller.vatId);
  EXPECT_EQ(ubl->totals, cii->totals);
  EXPECT_EQ(ubl->taxes, cii->taxes);
  EXPECT_EQ(ubl->payment.iban, cii->payment.iban);
}

// A UBL document around the given parts.
std::string ublDocument(std::string_view root, std::string_view body)
{
  // The default namespace is built from the root name, so "CreditNote" gives ...:CreditNote-2. The
  // cac and cbc prefixes are bound to short URNs unlike the UBL ones, so tests using this helper
  // pass only if the reader accepts them.
  return std::string("<?xml version=\"1.0\"?>\n<") + std::string(root) +
         " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:" + std::string(root) +
         "-2\" xmlns:cac=\"urn:cac\" xmlns:cbc=\"urn:cbc\">" + std::string(body) + "</" + std::string(root) +
         ">";
}

TEST_F(EInvoiceTest, ReadsCreditNotesTwoRatesAllowancesAndPrepaidAmounts)
{
  // The document carries an issue date with a time of day, two standard-rated subtotals and a
  // second TaxTotal in USD. It also has one line without an ID, and a line with a word as quantity
  // and a three-decimal amount.
  const std::string body =
      R"(<cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</cbc:CustomizationID>
    <cbc:ID>GS-1</cbc:ID><cbc:IssueDate>2026-02-01T00:00:00</cbc:IssueDate><cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>
    <cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>
    <cac:TaxTotal><cbc:TaxAmount currencyID="EUR">7.90</cbc:TaxAmount>
      <cac:TaxSubtotal><cbc:TaxableAmount>37.50</cbc:TaxableAmount><cbc:TaxAmount>7.13</cbc:TaxAmount>
        <cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal>
      <cac:TaxSubtotal><cbc:TaxableAmount>11.00</cbc:TaxableAmount><cbc:TaxAmount>0.77</cbc:TaxAmount>
        <cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>7</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>
    <cac:TaxTotal><cbc:TaxAmount currencyID="USD">9.99</cbc:TaxAmount></cac:TaxTotal>
    <cac:LegalMonetaryTotal><cbc:LineExtensionAmount>52.50</cbc:LineExtensionAmount><cbc:TaxExclusiveAmount>48.50</cbc:TaxExclusiveAmount>
      <cbc:TaxInclusiveAmount>56.40</cbc:TaxInclusiveAmount><cbc:AllowanceTotalAmount>5.00</cbc:AllowanceTotalAmount>
      <cbc:ChargeTotalAmount>1.00</cbc:ChargeTotalAmount><cbc:PrepaidAmount>20.00</cbc:PrepaidAmount>
      <cbc:PayableRoundingAmount>0.01</cbc:PayableRoundingAmount><cbc:PayableAmount>36.41</cbc:PayableAmount></cac:LegalMonetaryTotal>
    <cac:CreditNoteLine><cbc:CreditedQuantity unitCode="HUR">0.5</cbc:CreditedQuantity><cbc:LineExtensionAmount>42.50</cbc:LineExtensionAmount>
      <cac:Item><cbc:Name>Work</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent></cac:ClassifiedTaxCategory></cac:Item>
      <cac:Price><cbc:PriceAmount>85</cbc:PriceAmount></cac:Price></cac:CreditNoteLine>
    <cac:CreditNoteLine><cbc:ID>B</cbc:ID><cbc:CreditedQuantity unitCode="C62">one</cbc:CreditedQuantity><cbc:LineExtensionAmount>10.004</cbc:LineExtensionAmount></cac:CreditNoteLine>)";
  const auto read = readEInvoice(ublDocument("CreditNote", body));
  ASSERT_TRUE(read.has_value()) << read.error().code;
  EXPECT_EQ(read->invoiceTypeCode, "381");
  // The time part of 2026-02-01T00:00:00 is dropped.
  EXPECT_EQ(localDateOf(read->issueDate.value()), (LocalDate{2026, 2, 1}));
  // Totals in cents: 52.50 for lines, minus 5.00 allowance, plus 1.00 charge gives 48.50 net;
  // adding 7.90 tax gives 56.40; minus 20.00 prepaid plus 0.01 rounding gives 36.41 payable. The
  // 790 is the EUR TaxTotal (7.13 + 0.77), not the USD 9.99.
  EXPECT_EQ(read->totals, (EInvoiceTotals{5250, 500, 100, 4850, 790, 5640, 2000, 1, 3641}));
  EXPECT_EQ(read->taxes.size(), 2U);
  // The line without an ID is numbered "1". The second line keeps "B", reads the quantity "one" as
  // 0, has an empty name and category with rate 0, and 10.004 comes out as 1000 cents.
  EXPECT_THAT(read->lines, ElementsAre(EInvoiceLine{"1", "Work", 5000, "HUR", 8500, 4250, "S", 1900},
                                       EInvoiceLine{"B", "", 0, "C62", 0, 1000, "", 0}));
  // Only the seller and buyer data are missing; totals of both rates, allowance and prepaid agree.
  EXPECT_THAT(issuesOf(*read), ::testing::Not(::testing::Contains(::testing::EndsWith("MISMATCH"))));
}

// A lone subtotal with no TaxAmount of its own takes the 8.08 of its TaxTotal, so the tax entry
// and the document total agree.
TEST_F(EInvoiceTest, UblSubtotalWithoutTaxAmountHasTheTotals)
{
  const auto read = readEInvoice(
      ublDocument("Invoice", "<cac:TaxTotal><cbc:TaxAmount>8.08</"
                             "cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxableAmount>42.50</cbc:TaxableAmount>"
                             "<cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent></"
                             "cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->taxes, std::vector<EInvoiceTax>({{"S", 1900, 4250, 808, ""}}));
  EXPECT_EQ(read->totals.taxAmount, 808);
}

TEST_F(EInvoiceTest, ReadsExemptCiiDocumentsOfOtherSpecifications)
{
  // A CII file with a different guideline id, two seller tax registrations, an impossible due date
  // and one exempt tax entry.
  const std::string cii =
      R"(<rsm:CrossIndustryInvoice xmlns:rsm="urn:rsm" xmlns:ram="urn:ram" xmlns:udt="urn:udt">
  <rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:factur-x.eu:1p0:basic</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>
  <rsm:ExchangedDocument><ram:ID>F-9</ram:ID><ram:IssueDateTime><udt:DateTimeString format="102">2026-05-31</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>
  <rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement><ram:SellerTradeParty><ram:Name>S</ram:Name>
    <ram:SpecifiedTaxRegistration><ram:ID schemeID="FC">201/113/40209</ram:ID></ram:SpecifiedTaxRegistration>
    <ram:SpecifiedTaxRegistration><ram:ID schemeID="va">DE999</ram:ID></ram:SpecifiedTaxRegistration></ram:SellerTradeParty></ram:ApplicableHeaderTradeAgreement>
  <ram:ApplicableHeaderTradeSettlement><ram:SpecifiedTradePaymentTerms><ram:DueDateDateTime><udt:DateTimeString>20260231</udt:DateTimeString></ram:DueDateDateTime></ram:SpecifiedTradePaymentTerms>
    <ram:ApplicableTradeTax><ram:CategoryCode>E</ram:CategoryCode><ram:RateApplicablePercent>0</ram:RateApplicablePercent><ram:ExemptionReason>Kleinunternehmer</ram:ExemptionReason></ram:ApplicableTradeTax>
  </ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>)";
  const auto read = readEInvoice(cii);
  ASSERT_TRUE(read.has_value()) << read.error().code;
  EXPECT_EQ(read->format, EInvoiceFormat::cii);
  // smallBusiness is set for this document, whose one tax entry is category E at 0 % with an
  // exemption reason; the 01.01a sample leaves it false.
  EXPECT_TRUE(read->smallBusiness);
  EXPECT_EQ(read->seller.vatId, "DE999"); // the VAT registration, not the first one
  // The issue date is written with dashes despite its format attribute and still parses.
  EXPECT_EQ(localDateOf(read->issueDate.value()), (LocalDate{2026, 5, 31}));
  EXPECT_EQ(read->dueDateText, "20260231");
  EXPECT_FALSE(read->dueDate.has_value()); // no such day
  EXPECT_EQ(read->taxes.at(0).exemptionReason, "Kleinunternehmer");
  // The checker flags the guideline id but not the seller VAT id, which was found under the
  // lower-case "va" scheme.
  const auto issues = issuesOf(*read);
  EXPECT_THAT(issues, ::testing::Contains("BAD_SPECIFICATION_ID"));
  EXPECT_THAT(issues, ::testing::Not(::testing::Contains("SELLER_VAT_ID")));
}

TEST_F(EInvoiceTest, RefusesWhatIsNoInvoiceAndHostileXml)
{
  // nested64 nests the Invoice root and 63 <a> elements, 64 levels in all.
  std::string nested64;
  std::string nested65;
  for (int i = 0; i < 63; ++i)
    nested64 += "<a>";
  nested64 = "<Invoice>" + nested64 + std::string("x");
  for (int i = 0; i < 63; ++i)
    nested64 += "</a>";
  nested64 += "</Invoice>";
  // substr(9, size - 19) strips the 9-character <Invoice> and the 10-character </Invoice>. Adding
  // one more <a> and the root again gives 65 levels; the table expects 64 to read and 65 to be
  // refused as NOT_XML.
  nested65 = "<Invoice><a>" + nested64.substr(9, nested64.size() - 19) + "</a></Invoice>";
  // Whitespace alone counts as EMPTY. Unclosed tags, undefined entities and any DOCTYPE, even one
  // with no declarations, are NOT_XML. An Order root is UNSUPPORTED_ROOT, while a prefixed Invoice
  // in any namespace and an empty CrossIndustryInvoice both read.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "EMPTY"},
      {" \n\t ", "EMPTY"},
      {"not xml at all", "NOT_XML"},
      {"<Invoice><cbc:ID>1</Invoice>", "NOT_XML"},
      {"<Invoice>&undefined;</Invoice>", "NOT_XML"},
      {"<?xml version=\"1.0\"?><!DOCTYPE Invoice><Invoice/>", "NOT_XML"},
      {"<!-- c --><!DOCTYPE Invoice [<!ENTITY x SYSTEM "
       "\"file:///etc/passwd\">]><Invoice><ID>&x;</ID></Invoice>",
       "NOT_XML"},
      {"<!DOCTYPE Invoice SYSTEM \"http://127.0.0.1:9/x.dtd\"><Invoice/>", "NOT_XML"},
      {"<!DOCTYPE lolz [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
       "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><Invoice>&d;&d;&d;</Invoice>",
       "NOT_XML"},
      {"<Invoice xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"file:///etc/passwd\" "
       "parse=\"text\"/></Invoice>",
       "read"},
      {nested64, "read"},
      {nested65, "NOT_XML"},
      {"<Order><ID>1</ID></Order>", "UNSUPPORTED_ROOT"},
      {"<x:Invoice xmlns:x=\"urn:any\"/>", "read"},
      {"<CrossIndustryInvoice/>", "read"},
  };
  // Failure messages keep only the first 200 characters, so the long nesting cases stay readable.
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(errorOf(text), expected) << text.substr(0, 200);
  // The XInclude stays an element: nothing of the included file is read.
  const auto included = readEInvoice(cases[9].first);
  ASSERT_TRUE(included.has_value());
  EXPECT_EQ(included->invoiceNumber, "");
}

TEST_F(EInvoiceTest, RefusesFilesAboveTheLimitBeforeReading)
{
  // "<Invoice>" and "</Invoice>" take 19 characters, so the padding makes the text exactly
  // eInvoiceReadLimit long. That still reads, while one more space gives FILE_TOO_LARGE, so the
  // limit itself is allowed.
  std::string text = "<Invoice>" + std::string(eInvoiceReadLimit - 19, ' ') + "</Invoice>";
  ASSERT_EQ(text.size(), eInvoiceReadLimit);
  EXPECT_EQ(errorOf(text), "read");
  text.insert(9, " ");
  EXPECT_EQ(errorOf(text), "FILE_TOO_LARGE");
}

// Random issued invoices: the export passes the check and the BT relations, and reading it gives
// the model back (dates as calendar days, the builder's record of completed fields aside).
TEST_F(EInvoiceTest, ExportsReadBackAsTheSameModel)
{
  // The fixed seed makes the 200 runs the same on every execution, so a failing run can be
  // reproduced.
  std::mt19937 random(20260320);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  // The names mix XML special characters, quotes, an apostrophe, umlauts and CJK text, so the
  // round trip covers escaping and UTF-8.
  const std::vector<std::string> texts{"Ada & Söhne", "<Müller> \"GmbH\"", "O'Brien", "日本語", "plain"};
  for (int run = 0; run < 200; ++run) {
    const bool small = pick(0, 3) == 0;
    const double rate = std::vector<double>{19, 7, 7.7, 16, 20.5}[static_cast<std::size_t>(pick(0, 4))];
    const int groups = pick(1, 5);
    Json activityGroups = Json::array();
    Cents net = 0;
    for (int g = 0; g < groups; ++g) {
      const Cents amount = pick(0, 2'000'000);
      net += amount;
      // billableMs is a whole number of 900000 ms quarter hours. In about half the groups an extra
      // 1 to 899999 ms is added, so quantities off the quarter-hour grid occur too.
      activityGroups.push_back(
          {{"activityName", texts[static_cast<std::size_t>(pick(0, 4))] + std::to_string(g)},
           {"billableMs", pick(0, 400) * 900'000 + pick(0, 1) * pick(1, 899'999)},
           {"hourlyRate", amountOf(pick(1, 30'000))},
           {"netAmount", amountOf(amount)}});
    }
    // A small business charges no tax. Otherwise the tax is taxOf on the summed net at the rate
    // converted by centsOf, the same relation checked after export.
    const Cents tax = small ? 0 : taxOf(net, centsOf(rate).value());
    const bool iban = pick(0, 1) == 1;
    // Days stop at 28 so every month gives a real date. Hour and minute vary, so the read-back
    // must reduce the issue date to its calendar day.
    Json invoice = issuedInvoice(
        {{"number", "R-" + std::to_string(run) + "/" + texts[static_cast<std::size_t>(pick(0, 4))]},
         {"issueDate", localInstant({2026, pick(1, 12), pick(1, 28)}, pick(0, 23), pick(0, 59))},
         {"smallBusiness", small},
         {"vatRate", small ? 0 : rate},
         {"paymentTermDays", pick(0, 60)},
         {"netTotal", amountOf(net)},
         {"vatAmount", amountOf(tax)},
         {"grossTotal", amountOf(net + tax)},
         {"activityGroups", activityGroups}});
    invoice["company"]["name"] = texts[static_cast<std::size_t>(pick(0, 4))];
    // The IBAN is set in about half the runs, and the BIC and bank name only alongside it.
    invoice["company"]["iban"] = iban ? "DE02120300000000202051" : "";
    invoice["company"]["bic"] = iban && pick(0, 1) == 1 ? "BYLADEM1001" : "";
    invoice["company"]["bank"] = iban ? "Bank " + texts[static_cast<std::size_t>(pick(0, 4))] : "";
    invoice["company"]["currency"] = pick(0, 1) == 1 ? "USD" : "EUR";
    EInvoiceModel exported = modelOf(invoice);
    // The export must already pass the checker before it is written.
    ASSERT_THAT(issuesOf(exported), IsEmpty()) << invoice.dump();
    // The BT relations: VAT = round(base × rate), gross = net + VAT, payable = gross, net = Σ lines.
    const EInvoiceTotals& t = exported.totals;
    EXPECT_EQ(t.taxAmount, taxOf(t.taxExclusiveAmount, exported.taxes.at(0).rate));
    EXPECT_EQ(t.taxInclusiveAmount, t.taxExclusiveAmount + t.taxAmount);
    EXPECT_EQ(t.payableAmount, t.taxInclusiveAmount);

    // The written XML is read back and must pass the checker again.
    const auto read = readEInvoice(writeEInvoiceXml(exported));
    ASSERT_TRUE(read.has_value()) << read.error().code;
    EXPECT_THAT(issuesOf(*read), IsEmpty());
    // The expected model differs from the export only where the file carries less. The live-filled
    // records are cleared, the format is UBL, and issue and due dates shrink to local midnight of
    // their day with matching date text.
    EInvoiceModel expected = exported;
    expected.sellerLiveFilled.clear();
    expected.buyerLiveFilled.clear();
    expected.format = EInvoiceFormat::ubl;
    expected.issueDate = localMidnight(localDateOf(*exported.issueDate));
    expected.issueDateText = dateText(localDateOf(*exported.issueDate));
    if (exported.dueDate) {
      expected.dueDate = localMidnight(localDateOf(*exported.dueDate));
      expected.dueDateText = dateText(localDateOf(*exported.dueDate));
    }
    // On a mismatch both models are dumped as JSON side by side.
    EXPECT_EQ(*read, expected) << toJson(*read).dump() << "\n" << toJson(expected).dump();
  }
}

} // namespace
} // namespace tallyhour
