#pragma once

#include "billing/document/document_blocks.hpp"
#include "billing/dunning/reminder_calculation.hpp"
#include "core/base/error.hpp"
#include "core/i18n/i18n.hpp"

#include <string>
#include <utility>
#include <vector>

// The reminder letter of an invoice at a level: its texts in the interface language, as plain text
// (printed, copied or mailed) and as a one-page PDF drawn with the business-document blocks.
namespace tallyhour::dunning {

// The customer a letter goes to: the invoice's copy with the current customer record of the same id
// laid over it.
Customer letterCustomer(const Json& invoice, const WorkspaceState& state);

struct DunningLetter {
  int level = 1;
  std::string number;
  std::string subject;
  std::string salutation;
  std::string intro;
  // Label and amount; the last row is the open total.
  std::vector<std::pair<std::string, std::string>> amounts;
  std::string paymentRequest;
  // "Bank details:" rows (bank, IBAN, BIC, reference); empty without an IBAN.
  std::string bankHeading;
  document::Rows bankRows;
  std::string closing;
  std::string regards;
  std::string companyName;
  document::Sender sender;
  document::Recipient recipient;
  std::vector<std::string> footerDetails;
  std::string fileName;
  std::string customerEmail;
};

DunningLetter dunningLetter(const Json& invoice, const Reminder& reminder, const WorkspaceState& state,
                            const I18n& i18n);

// With the address header for printing and copying; without it for mails.
enum class LetterHeader { address, none };
std::string letterText(const DunningLetter& letter, LetterHeader header);

[[nodiscard]] Result<std::string>
buildDunningLetterPdf(const DunningLetter& letter, const I18n& i18n,
                      const document::FontFiles& fonts = document::embeddedFontFiles());

} // namespace tallyhour::dunning
