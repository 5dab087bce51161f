/*
 * Writes an EInvoiceModel as an indented UBL Invoice document and derives a file name for the
 * export. UblLines holds the growing text and the current depth, so each open must be matched by a
 * close in reverse order. Every element text and attribute value goes through xmlAllowedText and
 * then XML escaping; a leaf whose filtered text is empty is left out, so optional elements vanish
 * without checks at each call. The amount leaves carry the document's currency.
 */
#include "billing/einvoice/einvoice_writer.hpp"

#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"

#include <cstdint>
#include <utility>

namespace tallyhour {
namespace {

// The length of the well-formed UTF-8 sequence at `at` and its code point, or 0 when it is none.
std::pair<std::size_t, std::uint32_t> utf8Sequence(std::string_view text, std::size_t at)
{
  // Decodes one sequence at `at`. Overlong forms (a code point below the least one for the
  // length), points above U+10FFFF and surrogates are rejected, as are truncated sequences and bad
  // continuation bytes; C3 A4 gives length 2 and point 0xE4, while C0 80 decodes to 0, below 0x80,
  // and is refused.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80)
    return {1, lead};
  std::size_t length = 0;
  std::uint32_t point = 0;
  std::uint32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07, least = 0x10000;
  } else {
    return {0, 0};
  }
  // A sequence cut off by the end of the text is refused rather than read past the end.
  if (at + length > text.size())
    return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return {0, 0};
    point = (point << 6) | (byte(at + i) & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
    return {0, 0};
  return {length, point};
}

// Filtering comes first, so escaping runs only on characters that XML allows; all five special
// characters are escaped, which makes the result fit both text and double-quoted attribute values.
std::string escaped(std::string_view text)
{
  std::string out;
  for (const char c : xmlAllowedText(text)) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Writes the document line by line.
class UblLines {
public:
  explicit UblLines(std::string currency) : currency_(std::move(currency)) {}

  // `attributes` is appended right after the name, so it must begin with a space.
  void open(std::string_view element, std::string_view attributes = {})
  {
    indent();
    out_ += "<";
    out_ += element;
    out_ += attributes;
    out_ += ">\n";
    ++depth_;
  }
  void close(std::string_view element)
  {
    // The depth drops before indenting, so the closing tag lines up with its opening one.
    --depth_;
    indent();
    out_ += "</";
    out_ += element;
    out_ += ">\n";
  }
  void leaf(std::string_view element, std::string_view text, std::string_view attributeName = {},
            std::string_view attributeValue = {})
  {
    // Omitting on empty content also drops the attribute, so an amount of an empty currency still
    // writes, but an empty text writes nothing.
    const std::string content = escaped(text);
    if (content.empty())
      return;
    indent();
    out_ += "<";
    out_ += element;
    if (!attributeName.empty()) {
      out_ += " ";
      out_ += attributeName;
      out_ += "=\"" + escaped(attributeValue) + "\"";
    }
    out_ += ">" + content + "</";
    out_ += element;
    out_ += ">\n";
  }
  void amount(std::string_view element, Cents cents)
  {
    // Every amount is written with the currency given at construction.
    leaf(element, centsText(cents), "currencyID", currency_);
  }

  // Moves the text out, so the writer holds no document afterwards.
  std::string take() { return std::move(out_); }

private:
  void indent() { out_.append(static_cast<std::size_t>(depth_) * 2, ' '); }

  std::string currency_;
  // The XML declaration leads the text before anything is opened.
  std::string out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  int depth_ = 0;
};

std::string dateLeaf(const std::optional<Time>& at)
{
  // A missing date gives empty text, which makes the leaf omit the element.
  return at ? dateText(localDateOf(*at)) : std::string();
}

void writeAddress(UblLines& xml, const EInvoiceAddress& address)
{
  xml.open("cac:PostalAddress");
  xml.leaf("cbc:StreetName", address.street);
  xml.leaf("cbc:CityName", address.city);
  xml.leaf("cbc:PostalZone", address.postalCode);
  xml.open("cac:Country");
  xml.leaf("cbc:IdentificationCode", address.countryCode);
  xml.close("cac:Country");
  xml.close("cac:PostalAddress");
}

void writeTaxCategory(UblLines& xml, std::string_view element, std::string_view category, Percent rate,
                      std::string_view exemptionReason)
{
  xml.open(element);
  xml.leaf("cbc:ID", category);
  xml.leaf("cbc:Percent", centsText(rate));
  // The exemption reason is written only for category "E"; line categories are passed an empty
  // reason.
  if (category == "E")
    xml.leaf("cbc:TaxExemptionReason", exemptionReason);
  xml.open("cac:TaxScheme");
  xml.leaf("cbc:ID", "VAT");
  xml.close("cac:TaxScheme");
  xml.close(element);
}

void writeParty(UblLines& xml, const EInvoiceParty& party, bool seller)
{
  xml.open("cac:Party");
  // The e-mail is written as the endpoint identifier with scheme "EM" for both parties.
  xml.leaf("cbc:EndpointID", party.email, "schemeID", "EM");
  xml.open("cac:PartyName");
  xml.leaf("cbc:Name", party.name);
  xml.close("cac:PartyName");
  writeAddress(xml, party.address);
  // The seller's VAT id and contact block are written for the seller only; the buyer gets name,
  // address and legal entity.
  if (seller && !party.vatId.empty()) {
    xml.open("cac:PartyTaxScheme");
    xml.leaf("cbc:CompanyID", party.vatId);
    xml.open("cac:TaxScheme");
    xml.leaf("cbc:ID", "VAT");
    xml.close("cac:TaxScheme");
    xml.close("cac:PartyTaxScheme");
  }
  xml.open("cac:PartyLegalEntity");
  xml.leaf("cbc:RegistrationName", party.name);
  xml.close("cac:PartyLegalEntity");
  if (seller) {
    xml.open("cac:Contact");
    xml.leaf("cbc:Name", party.contactName);
    xml.leaf("cbc:Telephone", party.phone);
    xml.leaf("cbc:ElectronicMail", party.email);
    xml.close("cac:Contact");
  }
  xml.close("cac:Party");
}

} // namespace

std::string xmlAllowedText(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  // Invalid UTF-8 is dropped one byte at a time, so the next byte gets its own chance; "a", byte
  // 0x01, "b" becomes "ab".
  for (std::size_t at = 0; at < text.size();) {
    const auto [length, point] = utf8Sequence(text, at);
    if (length == 0) {
      ++at;
      continue;
    }
    // Control characters below U+0020 other than tab, line feed and carriage return, and the
    // non-characters U+FFFE and U+FFFF, are dropped.
    const bool allowed = (point >= 0x20 || point == 0x09 || point == 0x0A || point == 0x0D) &&
                         point != 0xFFFE && point != 0xFFFF;
    if (allowed)
      out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

std::string writeEInvoiceXml(const EInvoiceModel& model)
{
  // An empty model currency still yields "EUR" for currencyID, while the DocumentCurrencyCode leaf
  // is omitted.
  UblLines xml(model.currency.empty() ? "EUR" : model.currency);
  xml.open("Invoice",
           " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\""
           " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
           " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\"");
  xml.leaf("cbc:CustomizationID", model.specificationId);
  xml.leaf("cbc:ID", model.invoiceNumber);
  xml.leaf("cbc:IssueDate", dateLeaf(model.issueDate));
  xml.leaf("cbc:DueDate", dateLeaf(model.dueDate));
  xml.leaf("cbc:InvoiceTypeCode", model.invoiceTypeCode);
  xml.leaf("cbc:Note", model.note);
  xml.leaf("cbc:DocumentCurrencyCode", model.currency);
  xml.leaf("cbc:BuyerReference", model.buyerReference);

  xml.open("cac:AccountingSupplierParty");
  writeParty(xml, model.seller, true);
  xml.close("cac:AccountingSupplierParty");
  xml.open("cac:AccountingCustomerParty");
  writeParty(xml, model.buyer, false);
  xml.close("cac:AccountingCustomerParty");

  // The payment block is written only with an IBAN, and its branch only when a BIC is present.
  if (!model.payment.iban.empty()) {
    xml.open("cac:PaymentMeans");
    xml.leaf("cbc:PaymentMeansCode", "58");
    xml.leaf("cbc:PaymentID", model.invoiceNumber);
    xml.open("cac:PayeeFinancialAccount");
    xml.leaf("cbc:ID", model.payment.iban);
    xml.leaf("cbc:Name", model.payment.bankName);
    if (!model.payment.bic.empty()) {
      xml.open("cac:FinancialInstitutionBranch");
      xml.leaf("cbc:ID", model.payment.bic);
      xml.close("cac:FinancialInstitutionBranch");
    }
    xml.close("cac:PayeeFinancialAccount");
    xml.close("cac:PaymentMeans");
  }

  // The tax total is always written, with one subtotal per tax entry of the model.
  xml.open("cac:TaxTotal");
  xml.amount("cbc:TaxAmount", model.totals.taxAmount);
  for (const EInvoiceTax& tax : model.taxes) {
    xml.open("cac:TaxSubtotal");
    xml.amount("cbc:TaxableAmount", tax.taxableAmount);
    xml.amount("cbc:TaxAmount", tax.taxAmount);
    writeTaxCategory(xml, "cac:TaxCategory", tax.category, tax.rate, tax.exemptionReason);
    xml.close("cac:TaxSubtotal");
  }
  xml.close("cac:TaxTotal");

  xml.open("cac:LegalMonetaryTotal");
  xml.amount("cbc:LineExtensionAmount", model.totals.lineNetTotal);
  xml.amount("cbc:TaxExclusiveAmount", model.totals.taxExclusiveAmount);
  xml.amount("cbc:TaxInclusiveAmount", model.totals.taxInclusiveAmount);
  xml.amount("cbc:PayableAmount", model.totals.payableAmount);
  xml.close("cac:LegalMonetaryTotal");

  for (const EInvoiceLine& line : model.lines) {
    xml.open("cac:InvoiceLine");
    xml.leaf("cbc:ID", line.id);
    xml.leaf("cbc:InvoicedQuantity", quantityText(line.quantity), "unitCode", line.unitCode);
    xml.amount("cbc:LineExtensionAmount", line.lineNetAmount);
    xml.open("cac:Item");
    // An em dash stands in for an empty name so the item's Name element is never omitted.
    xml.leaf("cbc:Name", line.name.empty() ? "\u2014" : line.name);
    writeTaxCategory(xml, "cac:ClassifiedTaxCategory", line.vatCategory, line.vatRate, {});
    xml.close("cac:Item");
    xml.open("cac:Price");
    xml.amount("cbc:PriceAmount", line.netPrice);
    xml.close("cac:Price");
    xml.close("cac:InvoiceLine");
  }
  xml.close("Invoice");
  return xml.take();
}

std::string eInvoiceFileName(std::string_view invoiceNumber)
{
  // Runs of characters other than letters, digits, '_', '.' and '-' each become one hyphen, and
  // hyphens at either end are removed; "INV 7/12" gives "XRechnung-INV-7-12.xml".
  const std::string number = trim(invoiceNumber);
  std::string reduced;
  bool replacing = false; // inside a run of characters that becomes one hyphen
  for (const char c : number) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '.' || c == '-';
    if (kept)
      reduced += c;
    else if (!replacing)
      reduced += '-';
    replacing = !kept;
  }
  while (reduced.starts_with('-'))
    reduced.erase(0, 1);
  while (reduced.ends_with('-'))
    reduced.pop_back();
  // A number that reduces to nothing, such as only spaces or slashes, gives
  // "XRechnung-export.xml".
  return "XRechnung-" + (reduced.empty() ? std::string("export") : reduced) + ".xml";
}

} // namespace tallyhour
