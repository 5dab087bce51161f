#pragma once

#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "plugins/mail/mail_settings.hpp"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The subject and body templates: `{{name}}` placeholders (blanks allowed inside the braces), the
// eight names the mail plugin fills from an invoice, and the defaults of each language.
namespace tallyhour::mail {

inline constexpr std::array<std::string_view, 8> placeholderNames = {
    "invoiceNumber", "invoiceDate", "dueDate",     "total",
    "customerName",  "projectName", "companyName", "senderName"};

using PlaceholderValues = std::map<std::string, std::string, std::less<>>;

// Replaces every placeholder whose name has a value, in one pass: a value's own braces stay as
// they are. Other placeholders stay as typed.
std::string fillPlaceholders(std::string_view text, const PlaceholderValues& values);

// The names of the placeholders still in the texts, each once in order of appearance, written as
// `{{name}}`.
std::vector<std::string> placeholdersIn(std::initializer_list<std::string_view> texts);

// The values of the eight names for an invoice: its number, dates and total in the language's
// formats (the due date by local calendar days, empty without a payment term), its customer and
// project, and the company and sender names. `now` stands in for a missing issue date.
PlaceholderValues invoicePlaceholders(const Json& invoice, const Json& company, const MailSettings& settings,
                                      const I18n& i18n, std::int64_t now);

// The stored template, or the language's default when it is empty or blank.
std::string effectiveSubject(const MailSettings& settings, const I18n& i18n);
std::string effectiveBody(const MailSettings& settings, const I18n& i18n);
// A template equal to the language's default (both trimmed) is kept as empty, so it follows the
// language.
std::string storedSubject(std::string_view subject, const I18n& i18n);
std::string storedBody(std::string_view body, const I18n& i18n);

} // namespace tallyhour::mail
