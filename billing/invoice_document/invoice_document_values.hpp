#pragma once

#include "billing/document/document_blocks.hpp"
#include "core/i18n/i18n.hpp"
#include "core/model/model.hpp"

#include <string>
#include <vector>

namespace tallyhour {

// What the invoice document shows, as texts in the user-interface language, the same for the screen
// and the PDF. Built from the invoice record alone, except the bank details of the current company,
// which replace those of the invoice's copy where they are set.

struct InvoiceDocumentLine {
  std::string position;
  std::string date;
  std::string activity;
  std::string description;
  std::string hours;
  Time durationMs = 0;
};

struct InvoiceDocumentGroup {
  std::string position;
  std::string activity;
  std::string captured;
  std::string billed;
  std::string rate;
  std::string net;
};

struct InvoiceDocumentValues {
  Language language = Language::de;
  bool preview = false;
  std::string number;
  std::string title;
  std::string intro;
  std::string projectName;
  std::string customerName;
  std::string issueDate;
  std::string period;
  std::string dueDate;
  document::Sender sender;
  document::Recipient recipient;
  // Invoice number, date, service period, customer number and VAT id where set.
  document::Rows meta;
  std::vector<InvoiceDocumentLine> lines;
  std::vector<InvoiceDocumentGroup> groups;
  int inlineLimit = 8;
  bool timesheetMode = false;
  std::string totalHours;
  std::string billedHours;
  std::string rate;
  std::string net;
  std::string netHint;
  bool smallBusiness = false;
  std::string vatLabel;
  std::string vat;
  std::string gross;
  std::vector<std::string> notes;
  std::string paymentSentence;
  std::vector<std::string> bankLines;
  std::string bankLine;
  // What the payment sentence and the bank line never break inside: the number, the amount, the due
  // date, IBAN and BIC.
  std::vector<std::string> keepWhole;
  std::string iban;
  std::string companyName;
  std::vector<std::string> footerDetails;
};

// The invoice's company copy with the current company's non-empty bank name, IBAN and BIC.
Json mergedInvoiceCompany(const Json& invoice, const CompanyProfile& current);

InvoiceDocumentValues invoiceDocumentValues(const Json& invoice, const CompanyProfile& current,
                                            const I18n& i18n);

// "Invoice-{number}.pdf" in the user-interface language; the number as it is.
std::string invoiceFileName(const Json& invoice, const I18n& i18n);

} // namespace tallyhour
