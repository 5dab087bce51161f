/*
 * Parses a received e-invoice text with libxml2 into an EInvoiceModel, choosing the UBL or the CII
 * reader by the root element's local name. readEInvoice first refuses oversized, blank,
 * DTD-bearing, malformed or too deeply nested input, then hands the root to readUbl or readCii.
 * Both readers walk the tree through child, path and text, which ignore anything up to a colon in
 * element names and turn any missing step into a null node and then empty text. Amounts and
 * quantities are read leniently, so a bad number becomes 0 rather than failing the read. The party
 * readers fill seller and buyer, and readEInvoice sets smallBusiness last, from the first tax
 * read.
 */
#include "billing/einvoice/einvoice_reader.hpp"

#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <initializer_list>
#include <memory>
#include <mutex>

namespace tallyhour {
namespace {

using Node = const xmlNode*;

// Strips everything up to the last colon, so "cbc:ID" gives "ID" and "Invoice" stays "Invoice";
// the view points into libxml's name and lives only as long as the node.
std::string_view localName(Node node)
{
  const std::string_view name = reinterpret_cast<const char*>(node->name);
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first element child with the local name, else null.
Node child(Node node, std::string_view name)
{
  // A null parent yields null, so lookups chained through an absent element end in null instead of
  // dereferencing it.
  if (node == nullptr)
    return nullptr;
  for (Node at = node->children; at != nullptr; at = at->next) {
    if (at->type == XML_ELEMENT_NODE && localName(at) == name)
      return at;
  }
  return nullptr;
}

// Descends one name per step; once a step misses, node stays null for every later step, so
// {"Contact", "Name"} on a party without Contact yields null.
Node path(Node node, std::initializer_list<std::string_view> names)
{
  for (const std::string_view name : names)
    node = child(node, name);
  return node;
}

// xmlNodeGetContent gathers the text of the node and all its descendants; the copy is trimmed
// before the libxml buffer is freed, and a null node reads as empty.
std::string textOf(Node node)
{
  if (node == nullptr)
    return {};
  xmlChar* content = xmlNodeGetContent(node);
  std::string read = content != nullptr ? trim(reinterpret_cast<const char*>(content)) : std::string();
  xmlFree(content);
  return read;
}

// The trimmed text at the end of the path, or empty when any step is missing.
std::string text(Node node, std::initializer_list<std::string_view> names)
{
  return textOf(path(node, names));
}

// Matches the attribute name exactly, prefix included, and reads only the attribute's first text
// child; a null node or an absent attribute gives empty text.
std::string attribute(Node node, std::string_view name)
{
  if (node == nullptr)
    return {};
  for (const xmlAttr* at = node->properties; at != nullptr; at = at->next) {
    if (std::string_view(reinterpret_cast<const char*>(at->name)) == name && at->children != nullptr &&
        at->children->content != nullptr)
      return trim(reinterpret_cast<const char*>(at->children->content));
  }
  return {};
}

// A lenient decimal: not a number reads as 0.
Cents leniently(const std::string& text)
{
  // Every amount the readers take passes through here, so one malformed figure never fails the
  // whole read.
  return centsOfText(text).value_or(0);
}

Cents amountAt(Node node, std::initializer_list<std::string_view> names)
{
  return leniently(text(node, names));
}

Quantity quantityOf(const std::string& text)
{
  // Quantities keep four decimal places; the view divides by 10000 to show them, so a quantity
  // reading 15000 is shown as 1.5.
  return unitsOfText(text, 4).value_or(0);
}

// With `compact`, an eight-digit yyyymmdd start (CII style) is first rewritten as yyyy-mm-dd;
// otherwise, or if that fails, the first ten characters are parsed, so a value with a time part
// after the date still reads. The result is local midnight.
std::optional<Time> dateOf(const std::string& text, bool compact)
{
  // Only eight leading digits count as compact; anything else falls through to the dashed parse.
  if (compact && text.size() >= 8 &&
      std::ranges::all_of(text.substr(0, 8), [](char c) { return c >= '0' && c <= '9'; })) {
    const std::string dashed = text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
    if (const auto date = parseLocalDate(dashed))
      return localMidnight(*date);
  }
  // substr(0, 10) on a shorter text takes the whole text, so short or empty input fails the parse
  // instead of throwing.
  const auto date = parseLocalDate(std::string_view(text).substr(0, 10));
  return date ? std::optional<Time>(localMidnight(*date)) : std::nullopt;
}

// Whether the prolog (before the root element) holds a document type declaration.
bool declaresDocumentType(std::string_view text)
{
  // Each '<' is examined in turn: processing instructions and comments are skipped past their
  // terminators, and the first other markup decides. "<!" there means a declaration before the
  // root; a plain '<' is the root element itself and ends the search with false.
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<?")) {
      at = text.find("?>", at);
    } else if (rest.starts_with("<!--")) {
      at = text.find("-->", at);
    } else {
      return rest.starts_with("<!");
    }
    // An unterminated instruction or comment ends the scan with false and leaves the judgement to
    // the parser.
    if (at == std::string_view::npos)
      return false;
  }
  return false;
}

// Whether an element lies deeper below `node` than `levels` levels (the node itself is the first).
bool nestedDeeperThan(Node node, int levels)
{
  // Recursion goes at most `levels` deep, so the check itself stays within the limit's stack
  // depth. With levels 1, a root that has any element child is already deeper, since the child is
  // checked with 0.
  if (levels == 0)
    return true;
  for (Node at = node->children; at != nullptr; at = at->next) {
    if (at->type == XML_ELEMENT_NODE && nestedDeeperThan(at, levels - 1))
      return true;
  }
  return false;
}

// Party fields come from UBL's cac:Party; each absent element leaves its field empty.
void readUblParty(Node party, EInvoiceParty& into)
{
  into.name = text(party, {"PartyName", "Name"});
  // A party without PartyName falls back to its legal registration name.
  if (into.name.empty())
    into.name = text(party, {"PartyLegalEntity", "RegistrationName"});
  into.electronicAddress = text(party, {"EndpointID"});
  into.email = text(party, {"Contact", "ElectronicMail"});
  // With no contact e-mail, the endpoint identifier stands in as the e-mail.
  if (into.email.empty())
    into.email = into.electronicAddress;
  into.vatId = text(party, {"PartyTaxScheme", "CompanyID"});
  into.contactName = text(party, {"Contact", "Name"});
  into.phone = text(party, {"Contact", "Telephone"});
  // A missing PostalAddress is null, which leaves every address part empty.
  Node address = child(party, "PostalAddress");
  into.address =
      EInvoiceAddress{text(address, {"StreetName"}), text(address, {"PostalZone"}),
                      text(address, {"CityName"}), text(address, {"Country", "IdentificationCode"})};
}

// Invoice and CreditNote share one reader; only the type code, line and quantity element names
// differ by root.
EInvoiceModel readUbl(Node root)
{
  const bool creditNote = localName(root) == "CreditNote";
  EInvoiceModel model;
  model.format = EInvoiceFormat::ubl;
  model.specificationId = text(root, {"CustomizationID"});
  // CustomizationID is preferred; ProfileID is used only when it is absent or empty.
  if (model.specificationId.empty())
    model.specificationId = text(root, {"ProfileID"});
  model.invoiceNumber = text(root, {"ID"});
  model.issueDateText = text(root, {"IssueDate"});
  // UBL dates are read non-compact, as yyyy-mm-dd.
  model.issueDate = dateOf(model.issueDateText, false);
  model.dueDateText = text(root, {"DueDate"});
  model.dueDate = dateOf(model.dueDateText, false);
  model.invoiceTypeCode = text(root, {creditNote ? "CreditNoteTypeCode" : "InvoiceTypeCode"});
  model.currency = text(root, {"DocumentCurrencyCode"});
  model.buyerReference = text(root, {"BuyerReference"});
  model.note = text(root, {"Note"});
  readUblParty(path(root, {"AccountingSupplierParty", "Party"}), model.seller);
  readUblParty(path(root, {"AccountingCustomerParty", "Party"}), model.buyer);
  Node account = path(root, {"PaymentMeans", "PayeeFinancialAccount"});
  model.payment = EInvoicePayment{text(account, {"ID"}), text(account, {"FinancialInstitutionBranch", "ID"}),
                                  text(account, {"Name"})};

  // The first tax total with subtotals; a second one states the tax in the accounting currency.
  Node taxTotal = child(root, "TaxTotal");
  // Walks the siblings from the first TaxTotal and stops at the first one holding a TaxSubtotal;
  // if none does, taxTotal stays the first TaxTotal, and it stays null when there is none.
  for (Node at = taxTotal; at != nullptr; at = at->next) {
    if (at->type == XML_ELEMENT_NODE && localName(at) == "TaxTotal" && child(at, "TaxSubtotal") != nullptr) {
      taxTotal = at;
      break;
    }
  }
  // Kept as text so that its absence can be told apart from a zero for the subtotal and total
  // fallbacks below.
  const std::string taxTotalAmount = text(taxTotal, {"TaxAmount"});
  for (Node at = taxTotal != nullptr ? taxTotal->children : nullptr; at != nullptr; at = at->next) {
    if (at->type != XML_ELEMENT_NODE || localName(at) != "TaxSubtotal")
      continue;
    // A subtotal without its own tax amount has the tax total's.
    const std::string taxAmount = text(at, {"TaxAmount"});
    // Each TaxSubtotal of the chosen total becomes one tax entry, in document order.
    model.taxes.push_back(EInvoiceTax{.category = text(at, {"TaxCategory", "ID"}),
                                      .rate = amountAt(at, {"TaxCategory", "Percent"}),
                                      .taxableAmount = amountAt(at, {"TaxableAmount"}),
                                      .taxAmount = leniently(taxAmount.empty() ? taxTotalAmount : taxAmount),
                                      .exemptionReason = text(at, {"TaxCategory", "TaxExemptionReason"})});
  }
  Node totals = child(root, "LegalMonetaryTotal");
  // All totals come from LegalMonetaryTotal; a missing block or element reads as 0. When the
  // chosen TaxTotal has no TaxAmount, the first subtotal's tax amount is used instead.
  model.totals =
      EInvoiceTotals{.lineNetTotal = amountAt(totals, {"LineExtensionAmount"}),
                     .allowanceTotal = amountAt(totals, {"AllowanceTotalAmount"}),
                     .chargeTotal = amountAt(totals, {"ChargeTotalAmount"}),
                     .taxExclusiveAmount = amountAt(totals, {"TaxExclusiveAmount"}),
                     .taxAmount = taxTotalAmount.empty() && !model.taxes.empty() ? model.taxes[0].taxAmount
                                                                                 : leniently(taxTotalAmount),
                     .taxInclusiveAmount = amountAt(totals, {"TaxInclusiveAmount"}),
                     .prepaidAmount = amountAt(totals, {"PrepaidAmount"}),
                     .roundingAmount = amountAt(totals, {"PayableRoundingAmount"}),
                     .payableAmount = amountAt(totals, {"PayableAmount"})};

  const std::string_view lineName = creditNote ? "CreditNoteLine" : "InvoiceLine";
  const std::string_view quantityName = creditNote ? "CreditedQuantity" : "InvoicedQuantity";
  // Only direct children of the root are lines; line elements nested deeper are not read.
  for (Node at = root->children; at != nullptr; at = at->next) {
    if (at->type != XML_ELEMENT_NODE || localName(at) != lineName)
      continue;
    Node quantity = child(at, quantityName);
    std::string id = text(at, {"ID"});
    // A line without an ID is numbered by its position, so the third line read without one gets
    // "3".
    model.lines.push_back(
        EInvoiceLine{.id = id.empty() ? std::to_string(model.lines.size() + 1) : std::move(id),
                     .name = text(at, {"Item", "Name"}),
                     .quantity = quantityOf(textOf(quantity)),
                     .unitCode = attribute(quantity, "unitCode"),
                     .netPrice = amountAt(at, {"Price", "PriceAmount"}),
                     .lineNetAmount = amountAt(at, {"LineExtensionAmount"}),
                     .vatCategory = text(at, {"Item", "ClassifiedTaxCategory", "ID"}),
                     .vatRate = amountAt(at, {"Item", "ClassifiedTaxCategory", "Percent"})});
  }
  return model;
}

// Reads a CII trade party; a null party leaves every field empty.
void readCiiParty(Node party, EInvoiceParty& into)
{
  into.name = text(party, {"Name"});
  into.electronicAddress = text(party, {"URIUniversalCommunication", "URIID"});
  into.email = text(party, {"DefinedTradeContact", "EmailURIUniversalCommunication", "URIID"});
  if (into.email.empty())
    into.email = into.electronicAddress;
  // The first tax registration's ID is kept unless a later one has schemeID "va" in any letter
  // case, which then wins and ends the loop; registrations with scheme FC and then VA give VA's
  // ID.
  for (Node at = party != nullptr ? party->children : nullptr; at != nullptr; at = at->next) {
    if (at->type != XML_ELEMENT_NODE || localName(at) != "SpecifiedTaxRegistration")
      continue;
    Node id = child(at, "ID");
    if (into.vatId.empty())
      into.vatId = textOf(id);
    if (lowerGerman(attribute(id, "schemeID")) == "va") {
      into.vatId = textOf(id);
      break;
    }
  }
  into.contactName = text(party, {"DefinedTradeContact", "PersonName"});
  into.phone = text(party, {"DefinedTradeContact", "TelephoneUniversalCommunication", "CompleteNumber"});
  Node address = child(party, "PostalTradeAddress");
  into.address = EInvoiceAddress{text(address, {"LineOne"}), text(address, {"PostcodeCode"}),
                                 text(address, {"CityName"}), text(address, {"CountryID"})};
}

// Reads the CII structure: document data from ExchangedDocument, parties from the header
// agreement, and currency, due date, payment, taxes and totals from the header settlement.
EInvoiceModel readCii(Node root)
{
  EInvoiceModel model;
  model.format = EInvoiceFormat::cii;
  model.specificationId =
      text(root, {"ExchangedDocumentContext", "GuidelineSpecifiedDocumentContextParameter", "ID"});
  Node document = child(root, "ExchangedDocument");
  model.invoiceNumber = text(document, {"ID"});
  model.issueDateText = text(document, {"IssueDateTime", "DateTimeString"});
  // CII dates are read compact, as in yyyymmdd.
  model.issueDate = dateOf(model.issueDateText, true);
  model.invoiceTypeCode = text(document, {"TypeCode"});
  model.note = text(document, {"IncludedNote", "Content"});
  Node transaction = child(root, "SupplyChainTradeTransaction");
  Node agreement = child(transaction, "ApplicableHeaderTradeAgreement");
  model.buyerReference = text(agreement, {"BuyerReference"});
  readCiiParty(child(agreement, "SellerTradeParty"), model.seller);
  readCiiParty(child(agreement, "BuyerTradeParty"), model.buyer);

  Node settlement = child(transaction, "ApplicableHeaderTradeSettlement");
  model.currency = text(settlement, {"InvoiceCurrencyCode"});
  model.dueDateText = text(settlement, {"SpecifiedTradePaymentTerms", "DueDateDateTime", "DateTimeString"});
  model.dueDate = dateOf(model.dueDateText, true);
  Node means = child(settlement, "SpecifiedTradeSettlementPaymentMeans");
  Node account = child(means, "PayeePartyCreditorFinancialAccount");
  // The BIC sits under the payment means, not under the creditor account that holds the IBAN and
  // name.
  model.payment = EInvoicePayment{text(account, {"IBANID"}),
                                  text(means, {"PayeeSpecifiedCreditorFinancialInstitution", "BICID"}),
                                  text(account, {"AccountName"})};
  // Each ApplicableTradeTax directly under the header settlement becomes one tax entry; line-level
  // taxes are read with their lines.
  for (Node at = settlement != nullptr ? settlement->children : nullptr; at != nullptr; at = at->next) {
    if (at->type != XML_ELEMENT_NODE || localName(at) != "ApplicableTradeTax")
      continue;
    model.taxes.push_back(EInvoiceTax{.category = text(at, {"CategoryCode"}),
                                      .rate = amountAt(at, {"RateApplicablePercent"}),
                                      .taxableAmount = amountAt(at, {"BasisAmount"}),
                                      .taxAmount = amountAt(at, {"CalculatedAmount"}),
                                      .exemptionReason = text(at, {"ExemptionReason"})});
  }
  Node sums = child(settlement, "SpecifiedTradeSettlementHeaderMonetarySummation");
  model.totals = EInvoiceTotals{.lineNetTotal = amountAt(sums, {"LineTotalAmount"}),
                                .allowanceTotal = amountAt(sums, {"AllowanceTotalAmount"}),
                                .chargeTotal = amountAt(sums, {"ChargeTotalAmount"}),
                                .taxExclusiveAmount = amountAt(sums, {"TaxBasisTotalAmount"}),
                                .taxAmount = amountAt(sums, {"TaxTotalAmount"}),
                                .taxInclusiveAmount = amountAt(sums, {"GrandTotalAmount"}),
                                .prepaidAmount = amountAt(sums, {"TotalPrepaidAmount"}),
                                .roundingAmount = amountAt(sums, {"RoundingAmount"}),
                                .payableAmount = amountAt(sums, {"DuePayableAmount"})};

  // Line items are direct children of the transaction, and each missing line ID is numbered by
  // position as in UBL.
  for (Node at = transaction != nullptr ? transaction->children : nullptr; at != nullptr; at = at->next) {
    if (at->type != XML_ELEMENT_NODE || localName(at) != "IncludedSupplyChainTradeLineItem")
      continue;
    Node quantity = path(at, {"SpecifiedLineTradeDelivery", "BilledQuantity"});
    Node lineSettlement = child(at, "SpecifiedLineTradeSettlement");
    std::string id = text(at, {"AssociatedDocumentLineDocument", "LineID"});
    model.lines.push_back(EInvoiceLine{
        .id = id.empty() ? std::to_string(model.lines.size() + 1) : std::move(id),
        .name = text(at, {"SpecifiedTradeProduct", "Name"}),
        .quantity = quantityOf(textOf(quantity)),
        .unitCode = attribute(quantity, "unitCode"),
        .netPrice =
            amountAt(at, {"SpecifiedLineTradeAgreement", "NetPriceProductTradePrice", "ChargeAmount"}),
        .lineNetAmount =
            amountAt(lineSettlement, {"SpecifiedTradeSettlementLineMonetarySummation", "LineTotalAmount"}),
        .vatCategory = text(lineSettlement, {"ApplicableTradeTax", "CategoryCode"}),
        .vatRate = amountAt(lineSettlement, {"ApplicableTradeTax", "RateApplicablePercent"})});
  }
  return model;
}

} // namespace

// The cheap checks on size, blankness and a declared document type run before the parser sees any
// input.
[[nodiscard]] Result<EInvoiceModel> readEInvoice(std::string_view text)
{
  // The limit also keeps the length within the int that the parser call takes.
  if (text.size() > eInvoiceReadLimit)
    return fail("FILE_TOO_LARGE");
  // Input of only whitespace is EMPTY rather than NOT_XML.
  if (trim(text).empty())
    return fail("EMPTY");
  if (declaresDocumentType(text))
    return fail("NOT_XML");
  // call_once makes the parser initialisation happen once even when several threads read at the
  // same time.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  // No entity substitution, no DTD loading or defaults, no XInclude, no network, the parser's own
  // size limits; errors are answered, not printed.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  // A fresh context per call, freed on every return path by its unique_ptr.
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!context)
    return fail("NOT_XML");
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
      xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr, options),
      xmlFreeDoc);
  // wellFormed catches errors the parser recovered from while still returning a tree; the subset
  // checks refuse any DTD that got past the prolog scan.
  if (!document || context->wellFormed == 0 || document->intSubset != nullptr ||
      document->extSubset != nullptr)
    return fail("NOT_XML");
  Node root = xmlDocGetRootElement(document.get());
  // The nesting check runs before either reader walks the tree.
  if (root == nullptr || nestedDeeperThan(root, eInvoiceNestingLimit))
    return fail("NOT_XML");
  const std::string_view rootName = localName(root);
  EInvoiceModel model;
  if (rootName == "Invoice" || rootName == "CreditNote")
    model = readUbl(root);
  else if (rootName == "CrossIndustryInvoice")
    model = readCii(root);
  else
    return fail("UNSUPPORTED_ROOT");
  // Set for both syntaxes after reading: true only when the first tax entry's category is "E".
  model.smallBusiness = !model.taxes.empty() && model.taxes.front().category == "E";
  return model;
}

} // namespace tallyhour
