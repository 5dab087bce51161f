#pragma once

#include "billing/money/money.hpp"
#include "core/model/model.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// The electronic invoice of an issued invoice (XRechnung in UBL syntax), and of a received one.
// Amounts are whole cents, rates hundredths of a percent, quantities ten-thousandths.

// The identifier an XRechnung 3.0 document names as its specification.
inline constexpr std::string_view xrechnungSpecificationId =
    "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
inline constexpr std::string_view smallBusinessExemptionReason = "Kleinunternehmer gemäß § 19 UStG";

struct EInvoiceAddress {
  std::string street;
  std::string postalCode;
  std::string city;
  std::string countryCode;

  bool operator==(const EInvoiceAddress&) const = default;
};

// Every field trimmed, the country code upper-cased; anything missing or not a string is empty.
EInvoiceAddress normalizedAddress(const Json& value);
Json toJson(const EInvoiceAddress& address);
// A free-text address: the country from the last lines (two capitals or a known country name,
// default DE), the postal code and city from the first line that starts with one, the rest the street.
EInvoiceAddress parseAddress(std::string_view text);
// `base` with every non-empty field of `override` put in its place.
EInvoiceAddress overlaid(EInvoiceAddress base, const EInvoiceAddress& override);

// The plugin's settings: the address of the seller and of customers (by id) where the free text
// does not give a complete one.
struct EInvoiceSettings {
  EInvoiceAddress sellerAddress;
  std::map<std::string, EInvoiceAddress, std::less<>> buyerAddresses;

  bool operator==(const EInvoiceSettings&) const = default;
};
EInvoiceSettings readEInvoiceSettings(const Json& settings);
Json toJson(const EInvoiceSettings& settings);

struct EInvoiceParty {
  std::string name;
  std::string contactName;
  std::string phone;
  std::string email;
  std::string vatId;
  std::string electronicAddress;
  EInvoiceAddress address;

  bool operator==(const EInvoiceParty&) const = default;
};

struct EInvoicePayment {
  std::string iban;
  std::string bic;
  std::string bankName;

  bool operator==(const EInvoicePayment&) const = default;
};

using Quantity = std::int64_t; // ten-thousandths
using Percent = std::int64_t;  // hundredths of a percent

struct EInvoiceLine {
  std::string id;
  std::string name;
  Quantity quantity = 0;
  std::string unitCode = "HUR";
  Cents netPrice = 0;
  Cents lineNetAmount = 0;
  std::string vatCategory;
  Percent vatRate = 0;

  bool operator==(const EInvoiceLine&) const = default;
};

// One VAT subtotal (a category and rate with its base and tax).
struct EInvoiceTax {
  std::string category;
  Percent rate = 0;
  Cents taxableAmount = 0;
  Cents taxAmount = 0;
  std::string exemptionReason;

  bool operator==(const EInvoiceTax&) const = default;
};

struct EInvoiceTotals {
  Cents lineNetTotal = 0;
  Cents allowanceTotal = 0;
  Cents chargeTotal = 0;
  Cents taxExclusiveAmount = 0;
  Cents taxAmount = 0;
  Cents taxInclusiveAmount = 0;
  Cents prepaidAmount = 0;
  Cents roundingAmount = 0;
  Cents payableAmount = 0;

  bool operator==(const EInvoiceTotals&) const = default;
};

enum class EInvoiceFormat { ubl, cii };
std::string_view name(EInvoiceFormat format);

struct EInvoiceModel {
  std::string specificationId;
  std::string invoiceNumber;
  std::optional<Time> issueDate;
  std::optional<Time> dueDate;
  std::string invoiceTypeCode;
  std::string currency;
  std::string buyerReference;
  std::string note;
  bool smallBusiness = false;
  // The party fields completed from the current master data, by their record names.
  std::vector<std::string> sellerLiveFilled;
  std::vector<std::string> buyerLiveFilled;
  EInvoiceParty seller;
  EInvoiceParty buyer;
  EInvoicePayment payment;
  std::vector<EInvoiceLine> lines;
  // The VAT subtotals; an export has exactly one.
  std::vector<EInvoiceTax> taxes;
  EInvoiceTotals totals;
  // Export only: the stored VAT amount or gross total differs from the exact one of its net.
  bool storedTaxDiffers = false;
  // Reader only.
  std::optional<EInvoiceFormat> format;
  std::string issueDateText;
  std::string dueDateText;

  bool operator==(const EInvoiceModel&) const = default;
};

// The model of an issued invoice record, completed where the invoice's copies are empty from the
// current company record and the current record of its customer (`customer`, used only when its id
// is the one of the invoice's customer copy), both as stored. `noActivity` names lines without
// activity. A malformed record gives a model with empty fields, which the check reports.
EInvoiceModel buildEInvoiceModel(const Json& invoice, const EInvoiceSettings& settings, const Json& company,
                                 const Json& customer, const std::string& noActivity);

// VAT on a base at a rate, halves up.
Cents taxOf(Cents base, Percent rate);
// A quantity with up to four decimals, trailing zeros and point left out ("12.25", "10", "0.3333").
std::string quantityText(Quantity quantity);
// The hours of a duration in ten-thousandths, halves up.
Quantity hoursQuantity(Time durationMs);

Json toJson(const EInvoiceModel& model);

} // namespace tallyhour
