/*
 * Checks an e-invoice model for missing mandatory data and for totals that do not add up, and
 * collects issue codes in the order the checks run. All checks run, so one model can report many
 * codes. toJson and checkSummary then render a check with messages from I18n. The codes are string
 * literals held as string_view.
 */
#include "billing/einvoice/einvoice_check.hpp"

#include <numeric>

namespace tallyhour {

EInvoiceCheck checkEInvoice(const EInvoiceModel* model)
{
  EInvoiceCheck check;
  // A null model stops here, so no other code is ever reported with NO_MODEL.
  if (model == nullptr) {
    check.issues.emplace_back("NO_MODEL");
    return check;
  }
  const EInvoiceModel& m = *model;
  // Each call appends its code only when the condition fails. The captured check collects every
  // failure.
  const auto require = [&](bool present, std::string_view code) {
    if (!present)
      check.issues.push_back(code);
  };
  require(!m.invoiceNumber.empty(), "INVOICE_NUMBER");
  require(m.issueDate.has_value(), "ISSUE_DATE");
  require(!m.currency.empty(), "CURRENCY");
  require(!m.buyerReference.empty(), "BUYER_REFERENCE");
  require(!m.seller.name.empty(), "SELLER_NAME");
  require(!m.seller.address.city.empty(), "SELLER_CITY");
  require(!m.seller.address.postalCode.empty(), "SELLER_POSTAL_CODE");
  require(!m.seller.address.countryCode.empty(), "SELLER_COUNTRY");
  require(!m.seller.electronicAddress.empty(), "SELLER_EMAIL");
  require(!m.seller.contactName.empty(), "SELLER_CONTACT_NAME");
  require(!m.seller.phone.empty(), "SELLER_PHONE");
  // A small-business seller needs no VAT id.
  require(m.smallBusiness || !m.seller.vatId.empty(), "SELLER_VAT_ID");
  require(!m.buyer.name.empty(), "BUYER_NAME");
  require(!m.buyer.address.city.empty(), "BUYER_CITY");
  require(!m.buyer.address.postalCode.empty(), "BUYER_POSTAL_CODE");
  require(!m.buyer.address.countryCode.empty(), "BUYER_COUNTRY");
  require(!m.buyer.electronicAddress.empty(), "BUYER_EMAIL");
  require(!m.lines.empty(), "NO_LINES");
  // The identifier must match the XRechnung one exactly.
  require(m.specificationId == xrechnungSpecificationId, "BAD_SPECIFICATION_ID");

  // Amounts are whole cents, so "equal within half a cent" is equality.
  const EInvoiceTotals& t = m.totals;
  // The WideCents{0} start value makes the accumulator WideCents rather than the type of the line
  // amounts.
  const WideCents lineSum =
      std::accumulate(m.lines.begin(), m.lines.end(), WideCents{0},
                      [](WideCents sum, const EInvoiceLine& line) { return sum + line.lineNetAmount; });
  WideCents taxableSum = 0;
  WideCents taxSum = 0;
  bool badRate = false;
  for (const EInvoiceTax& tax : m.taxes) {
    taxableSum += tax.taxableAmount;
    taxSum += tax.taxAmount;
    // Only a standard-rate subtotal ("S") needs a positive rate; other categories may carry 0.
    badRate = badRate || (tax.category == "S" && tax.rate <= 0);
  }
  require(lineSum == t.lineNetTotal, "LINE_SUM_MISMATCH");
  // The totals form a chain: line net − allowances + charges = tax exclusive; + tax = tax
  // inclusive; − prepaid + rounding = payable. For example, 10000 net and 1900 tax must give 11900
  // at both of the last two steps.
  require(WideCents{t.lineNetTotal} - t.allowanceTotal + t.chargeTotal == t.taxExclusiveAmount,
          "TAX_EXCLUSIVE_MISMATCH");
  require(WideCents{t.taxExclusiveAmount} + t.taxAmount == t.taxInclusiveAmount, "GRAND_TOTAL_MISMATCH");
  require(WideCents{t.taxInclusiveAmount} - t.prepaidAmount + t.roundingAmount == t.payableAmount,
          "PAYABLE_MISMATCH");
  // The VAT subtotals' bases and taxes must add up to the document totals.
  require(taxableSum == t.taxExclusiveAmount, "TAX_BASE_MISMATCH");
  require(taxSum == t.taxAmount, "TAX_AMOUNT_MISMATCH");
  require(!badRate, "BAD_TAX_RATE");
  // The builder sets this flag when the invoice's stored VAT or gross differs from the recomputed
  // one.
  require(!m.storedTaxDiffers, "TAX_CALCULATION_MISMATCH");
  return check;
}

Json toJson(const EInvoiceCheck& check, const I18n& i18n)
{
  Json issues = Json::array();
  // The message key is built from the code, such as "eInvoice.issue.CURRENCY". The severity is
  // always "error".
  for (const std::string_view code : check.issues)
    issues.push_back(Json{
        {"code", code}, {"severity", "error"}, {"message", i18n.t("eInvoice.issue." + std::string(code))}});
  return Json{{"valid", check.valid()}, {"issues", std::move(issues)}};
}

std::string checkSummary(const EInvoiceCheck& check, const I18n& i18n)
{
  if (check.valid())
    return i18n.t("eInvoice.checkValid");
  // The count passed in is the number of issue codes.
  return i18n.t("eInvoice.checkOpen", {{"count", std::to_string(check.issues.size())}});
}

} // namespace tallyhour
