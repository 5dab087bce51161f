/*
 * Tests writeEInvoiceXml, which turns a model built from an issued invoice by modelOf into UBL
 * Invoice XML, and tests the xmlAllowedText filter. Output is compared in three ways: against an
 * exact expected document, against substrings that must or must not appear, and through
 * passesUblSchema. That helper writes the XML to a temporary file and runs xmllint against the UBL
 * 2.1 Invoice schema from the shared fixtures.
 */
#include "billing/einvoice/einvoice_writer.hpp"

#include "einvoice_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tallyhour {
namespace {

using einvoice_testing::EInvoiceTest;
using einvoice_testing::issuedInvoice;
using einvoice_testing::modelOf;

// xmllint's verdict on a written document against the UBL 2.1 Invoice schema, offline.
::testing::AssertionResult passesUblSchema(const std::string& xml)
{
  const std::filesystem::path folder = ::testing::TempDir();
  // The process id in the file name keeps parallel test processes from sharing one file in the
  // temp folder.
  const std::filesystem::path file = folder / ("einvoice-" + std::to_string(::getpid()) + ".xml");
  // The temporary stream is flushed and closed at the end of this statement, before xmllint opens
  // the file.
  std::ofstream(file, std::ios::binary) << xml;
  const std::string schema =
      std::string(TALLYHOUR_SHARED_FIXTURES) + "/xrechnung/xsd/UBL-2.1/xsdrt/maindoc/UBL-Invoice-2.1.xsd";
  // --nonet keeps xmllint off the network, and 2>&1 sends its diagnostics into the pipe so they
  // reach the failure message.
  const std::string command = std::string(TALLYHOUR_XMLLINT) + " --noout --nonet --schema '" + schema +
                              "' '" + file.string() + "' 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return ::testing::AssertionFailure() << "xmllint did not start";
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    output += buffer;
  // pclose returns the shell's wait status. Only a normal exit with code 0 passes, so a crash or a
  // signal counts as failure.
  const int status = ::pclose(pipe);
  // The file is removed whether or not validation passed.
  std::filesystem::remove(file);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return ::testing::AssertionSuccess();
  // A failure reports xmllint's output followed by the whole document.
  return ::testing::AssertionFailure() << output << "\n" << xml;
}

TEST_F(EInvoiceTest, WritesTheDocumentLineByLine)
{
  // Any change in element order, indentation or number format shows up as a text difference. Note
  // that the seller email serves as both EndpointID and contact mail, and the invoice number
  // reappears as PaymentID.
  const std::string xml = writeEInvoiceXml(modelOf(issuedInvoice()));
  EXPECT_EQ(xml, R"(<?xml version="1.0" encoding="UTF-8"?>
<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2" xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2" xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">
  <cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</cbc:CustomizationID>
  <cbc:ID>2026-0007</cbc:ID>
  <cbc:IssueDate>2026-03-20</cbc:IssueDate>
  <cbc:DueDate>2026-04-03</cbc:DueDate>
  <cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>
  <cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>
  <cbc:BuyerReference>K-100</cbc:BuyerReference>
  <cac:AccountingSupplierParty>
    <cac:Party>
      <cbc:EndpointID schemeID="EM">ada@example.org</cbc:EndpointID>
      <cac:PartyName>
        <cbc:Name>Ada Consulting</cbc:Name>
      </cac:PartyName>
      <cac:PostalAddress>
        <cbc:StreetName>Musterweg 1</cbc:StreetName>
        <cbc:CityName>Berlin</cbc:CityName>
        <cbc:PostalZone>12345</cbc:PostalZone>
        <cac:Country>
          <cbc:IdentificationCode>DE</cbc:IdentificationCode>
        </cac:Country>
      </cac:PostalAddress>
      <cac:PartyTaxScheme>
        <cbc:CompanyID>DE123456789</cbc:CompanyID>
        <cac:TaxScheme>
          <cbc:ID>VAT</cbc:ID>
        </cac:TaxScheme>
      </cac:PartyTaxScheme>
      <cac:PartyLegalEntity>
        <cbc:RegistrationName>Ada Consulting</cbc:RegistrationName>
      </cac:PartyLegalEntity>
      <cac:Contact>
        <cbc:Name>Ada Consulting</cbc:Name>
        <cbc:Telephone>+49 30 1234</cbc:Telephone>
        <cbc:ElectronicMail>ada@example.org</cbc:ElectronicMail>
      </cac:Contact>
    </cac:Party>
  </cac:AccountingSupplierParty>
  <cac:AccountingCustomerParty>
    <cac:Party>
      <cbc:EndpointID schemeID="EM">billing@acme.example</cbc:EndpointID>
      <cac:PartyName>
        <cbc:Name>Acme GmbH</cbc:Name>
      </cac:PartyName>
      <cac:PostalAddress>
        <cbc:StreetName>Hafenstraße 5</cbc:StreetName>
        <cbc:CityName>Hamburg</cbc:CityName>
        <cbc:PostalZone>20095</cbc:PostalZone>
        <cac:Country>
          <cbc:IdentificationCode>DE</cbc:IdentificationCode>
        </cac:Country>
      </cac:PostalAddress>
      <cac:PartyLegalEntity>
        <cbc:RegistrationName>Acme GmbH</cbc:RegistrationName>
      </cac:PartyLegalEntity>
    </cac:Party>
  </cac:AccountingCustomerParty>
  <cac:PaymentMeans>
    <cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>
    <cbc:PaymentID>2026-0007</cbc:PaymentID>
    <cac:PayeeFinancialAccount>
      <cbc:ID>DE02120300000000202051</cbc:ID>
      <cbc:Name>Example Bank</cbc:Name>
      <cac:FinancialInstitutionBranch>
        <cbc:ID>BYLADEM1001</cbc:ID>
      </cac:FinancialInstitutionBranch>
    </cac:PayeeFinancialAccount>
  </cac:PaymentMeans>
  <cac:TaxTotal>
    <cbc:TaxAmount currencyID="EUR">8.08</cbc:TaxAmount>
    <cac:TaxSubtotal>
      <cbc:TaxableAmount currencyID="EUR">42.50</cbc:TaxableAmount>
      <cbc:TaxAmount currencyID="EUR">8.08</cbc:TaxAmount>
      <cac:TaxCategory>
        <cbc:ID>S</cbc:ID>
        <cbc:Percent>19.00</cbc:Percent>
        <cac:TaxScheme>
          <cbc:ID>VAT</cbc:ID>
        </cac:TaxScheme>
      </cac:TaxCategory>
    </cac:TaxSubtotal>
  </cac:TaxTotal>
  <cac:LegalMonetaryTotal>
    <cbc:LineExtensionAmount currencyID="EUR">42.50</cbc:LineExtensionAmount>
    <cbc:TaxExclusiveAmount currencyID="EUR">42.50</cbc:TaxExclusiveAmount>
    <cbc:TaxInclusiveAmount currencyID="EUR">50.58</cbc:TaxInclusiveAmount>
    <cbc:PayableAmount currencyID="EUR">50.58</cbc:PayableAmount>
  </cac:LegalMonetaryTotal>
  <cac:InvoiceLine>
    <cbc:ID>1</cbc:ID>
    <cbc:InvoicedQuantity unitCode="HUR">0.5</cbc:InvoicedQuantity>
    <cbc:LineExtensionAmount currencyID="EUR">42.50</cbc:LineExtensionAmount>
    <cac:Item>
      <cbc:Name>Development</cbc:Name>
      <cac:ClassifiedTaxCategory>
        <cbc:ID>S</cbc:ID>
        <cbc:Percent>19.00</cbc:Percent>
        <cac:TaxScheme>
          <cbc:ID>VAT</cbc:ID>
        </cac:TaxScheme>
      </cac:ClassifiedTaxCategory>
    </cac:Item>
    <cac:Price>
      <cbc:PriceAmount currencyID="EUR">85.00</cbc:PriceAmount>
    </cac:Price>
  </cac:InvoiceLine>
</Invoice>
)");
  EXPECT_TRUE(passesUblSchema(xml));
}

// Each case lists text the XML must contain and text it must not contain. Quantities are hours:
// 44100000 ms is 12.25, 36000000 ms is 10 written without decimals, and 1200000 ms is a third, cut
// to 0.3333.
TEST_F(EInvoiceTest, WriterFormsFollowTheData)
{
  struct Case {
    const char* what;
    Json invoice;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // Without an IBAN no PaymentMeans is written, and the BIC is left out with it. That company
  // names no VAT id, so there is no PartyTaxScheme either. Without a BIC the account ends after
  // its ID, with no branch and no empty bank name. A small business gets category E at 0.00 with
  // the exemption reason at document level but not on the line.
  const std::vector<Case> cases{
      {"no IBAN",
       issuedInvoice(
           {{"company",
             {{"name", "Ada"}, {"iban", ""}, {"bic", "BYLADEM1001"}, {"phone", "1"}, {"email", "a@b"}}}}),
       {},
       {"cac:PaymentMeans", "BYLADEM1001", "cac:PartyTaxScheme"}},
      {"no BIC",
       issuedInvoice(
           {{"company",
             {{"name", "Ada"}, {"iban", "DE02120300000000202051"}, {"address", "Weg 1\n12345 Ort"}}}}),
       {"<cbc:ID>DE02120300000000202051</cbc:ID>\n    </cac:PayeeFinancialAccount>"},
       {"cac:FinancialInstitutionBranch", "<cbc:Name></cbc:Name>", "cac:Contact>\n        <cbc:Telephone"}},
      {"small business",
       issuedInvoice({{"smallBusiness", true}, {"vatAmount", 0}, {"grossTotal", 42.5}}),
       {"<cbc:ID>E</cbc:ID>\n        <cbc:Percent>0.00</cbc:Percent>\n        "
        "<cbc:TaxExemptionReason>Kleinunternehmer gemäß § 19 UStG</cbc:TaxExemptionReason>",
        "<cbc:TaxAmount currencyID=\"EUR\">0.00</cbc:TaxAmount>",
        "<cbc:ID>E</cbc:ID>\n        <cbc:Percent>0.00</cbc:Percent>\n        <cac:TaxScheme>"},
       {}},
      {"quantities",
       issuedInvoice(
           {{"activityGroups",
             Json::array({{{"activityName", "A"}, {"billableMs", 44'100'000}, {"netAmount", 20}},
                          {{"activityName", "B"}, {"billableMs", 36'000'000}, {"netAmount", 20}},
                          {{"activityName", "C"}, {"billableMs", 1'200'000}, {"netAmount", 2.5}}})}}),
       {">12.25</cbc:InvoicedQuantity>", ">10</cbc:InvoicedQuantity>", ">0.3333</cbc:InvoicedQuantity>"},
       {}},
      {"escapes and forbidden characters, US dollars",
       issuedInvoice({{"number", "A&B <1> \"q\" 'x'\x01\x0b\xef\xbf\xbe\xff"},
                      {"company", {{"name", "Ada"}, {"currency", "USD"}}}}),
       {"<cbc:ID>A&amp;B &lt;1&gt; &quot;q&quot; &apos;x&apos;</cbc:ID>", "currencyID=\"USD\">42.50<",
        "<cbc:DocumentCurrencyCode>USD</cbc:DocumentCurrencyCode>"},
       {"\x01", "\x0b", "\xff"}},
  };
  // Every case must also pass the schema, so an escaping or element-order slip fails even if the
  // substrings match.
  for (const Case& c : cases) {
    const std::string xml = writeEInvoiceXml(modelOf(c.invoice));
    for (const std::string& text : c.present)
      EXPECT_NE(xml.find(text), std::string::npos) << c.what << ": " << text << "\n" << xml;
    for (const std::string& text : c.absent)
      EXPECT_EQ(xml.find(text), std::string::npos) << c.what << ": " << text << "\n" << xml;
    EXPECT_TRUE(passesUblSchema(xml)) << c.what;
  }
}

TEST_F(EInvoiceTest, LineWithoutNameIsWrittenWithADash)
{
  EInvoiceModel model = modelOf(issuedInvoice());
  model.lines.at(0).name.clear();
  const std::string xml = writeEInvoiceXml(model);
  // An empty item name is written as an em dash (U+2014), so the Name element is never empty.
  EXPECT_NE(xml.find("<cac:Item>\n      <cbc:Name>\u2014</cbc:Name>"), std::string::npos) << xml;
  EXPECT_TRUE(passesUblSchema(xml));
}

TEST(EInvoiceXmlTextTest, DropsWhatXmlDoesNotAllow)
{
  // Tab, newline and carriage return pass unchanged.
  EXPECT_EQ(xmlAllowedText("a\tb\nc\rd"), "a\tb\nc\rd");
  // The literal is split after \x1f so the c is not taken into the hex escape. The explicit length
  // 5 keeps the embedded NUL; both the NUL and 0x1F are removed.
  EXPECT_EQ(xmlAllowedText(std::string("a\0b\x1f"
                                       "c",
                                       5)),
            "abc");
  EXPECT_EQ(xmlAllowedText("\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd"),
            "\xef\xbf\xbd"); // U+FFFE, U+FFFF go; U+FFFD stays
  // The three bytes of the encoded surrogate go together. The lone lead byte \xc3 goes alone while
  // the following ( stays, and the valid four-byte sequence is kept whole.
  EXPECT_EQ(xmlAllowedText("\xed\xa0\x80x\xc3\x28\xf0\x9f\x98\x80"),
            "x(\xf0\x9f\x98\x80");           // surrogate, cut sequence
  // Both bytes of the overlong form are removed, leaving nothing.
  EXPECT_EQ(xmlAllowedText("\xc0\xaf"), ""); // overlong
}

} // namespace
} // namespace tallyhour
