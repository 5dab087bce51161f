/*
 * Parses `{{ name }}` placeholders in the subject and body templates, fills them from a
 * name-to-value map and lists those left unfilled. invoicePlaceholders builds that map from an
 * invoice record, a company record and the settings. fillPlaceholders and placeholdersIn both scan
 * with placeholderAt. The effective and stored functions map between a blank stored template and
 * the language's default text.
 */
#include "plugins/mail/mail_template.hpp"

#include "billing/invoices/invoice_queries.hpp"
#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"
#include "core/i18n/format.hpp"

#include <algorithm>
#include <optional>

namespace tallyhour::mail {
namespace {

bool isLetter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isLetterOrDigit(char c)
{
  return isLetter(c) || (c >= '0' && c <= '9');
}
bool isBlank(char c)
{
  return c == ' ' || c == '\t';
}

struct Placeholder {
  std::size_t length = 0; // the whole `{{ … }}`
  std::string_view name;
};

// The placeholder that starts at `offset`, if one does.
std::optional<Placeholder> placeholderAt(std::string_view text, std::size_t offset)
{
  // Example: "{{ total }}" at offset 0 gives length 11 and name "total"; "{{1x}}" and "{{ a b }}"
  // give nothing, since a name starts with a letter and blanks may only surround it.
  if (text.substr(offset, 2) != "{{")
    return std::nullopt;
  std::size_t i = offset + 2;
  // Blanks are spaces and tabs only; a line break inside the braces ends the match.
  while (i < text.size() && isBlank(text[i]))
    ++i;
  const std::size_t nameStart = i;
  if (i >= text.size() || !isLetter(text[i]))
    return std::nullopt;
  while (i < text.size() && isLetterOrDigit(text[i]))
    ++i;
  const std::size_t nameEnd = i;
  while (i < text.size() && isBlank(text[i]))
    ++i;
  if (text.substr(i, 2) != "}}")
    return std::nullopt;
  return Placeholder{i + 2 - offset, text.substr(nameStart, nameEnd - nameStart)};
}

std::string textMember(const Json& record, std::string_view key)
{
  if (!record.is_object())
    return {};
  const auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::int64_t> integerMember(const Json& record, std::string_view key)
{
  const auto found = record.find(key);
  if (found == record.end() || !found->is_number())
    return std::nullopt;
  // Fractional numbers are truncated toward zero by the cast.
  return found->is_number_float() ? static_cast<std::int64_t>(found->get<double>())
                                  : found->get<std::int64_t>();
}

bool isBlankText(std::string_view text)
{
  return trim(text).empty();
}

} // namespace

std::string fillPlaceholders(std::string_view text, const PlaceholderValues& values)
{
  std::string filled;
  filled.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // When the name has no value, only the first "{" is copied and scanning resumes at the next
    // byte, so the unknown placeholder comes through unchanged.
    if (const auto placeholder = placeholderAt(text, i)) {
      if (const auto value = values.find(placeholder->name); value != values.end()) {
        filled += value->second;
        // Skipping past the placeholder in the template means an inserted value is never scanned
        // again.
        i += placeholder->length;
        continue;
      }
    }
    filled.push_back(text[i++]);
  }
  return filled;
}

std::vector<std::string> placeholdersIn(std::initializer_list<std::string_view> texts)
{
  std::vector<std::string> names;
  for (const auto text : texts)
    for (std::size_t i = 0; i < text.size(); ++i)
      if (const auto placeholder = placeholderAt(text, i)) {
        // Names are rewritten without their blanks, so "{{ total }}" and "{{total}}" are listed
        // once.
        std::string name = "{{" + std::string(placeholder->name) + "}}";
        if (std::ranges::find(names, name) == names.end())
          names.push_back(std::move(name));
        // Together with the loop's ++i, this moves past the whole placeholder.
        i += placeholder->length - 1;
      }
  return names;
}

PlaceholderValues invoicePlaceholders(const Json& record, const Json& company, const MailSettings& settings,
                                      const I18n& i18n, std::int64_t now)
{
  static const Json none = Json::object();
  const Json& invoice = record.is_object() ? record : none;
  const Language language = i18n.language();
  const std::int64_t issued = integerMember(invoice, "issueDate").value_or(now);
  // Without a payment term there is no due date to name.
  const auto dueDay =
      integerMember(invoice, "paymentTermDays").value_or(0) > 0 ? invoiceDueDay(invoice) : std::nullopt;
  const auto gross = invoice.find("grossTotal");
  // The company name falls back from the invoice's own company copy to the company record, and
  // last to the settings' sender name.
  std::string companyName = textMember(invoice.contains("company") ? invoice["company"] : none, "name");
  if (companyName.empty())
    companyName = textMember(company, "name");
  if (companyName.empty())
    companyName = settings.fromName;
  PlaceholderValues values;
  values["invoiceNumber"] = textMember(invoice, "number");
  values["invoiceDate"] = formatDateMedium(language, issued);
  values["dueDate"] = dueDay ? formatDateMedium(language, localMidnight(*dueDay)) : "";
  // A missing or non-numeric total gives an empty value.
  values["total"] = gross != invoice.end() && gross->is_number()
                        ? formatMoney(language, gross->get<double>(), invoiceCurrency(invoice))
                        : "";
  values["customerName"] = textMember(invoice.contains("customer") ? invoice["customer"] : none, "name");
  values["projectName"] = textMember(invoice, "projectName");
  // senderName prefers the configured sender name; companyName is moved only after this line has
  // read it.
  values["senderName"] = settings.fromName.empty() ? companyName : settings.fromName;
  values["companyName"] = std::move(companyName);
  return values;
}

std::string effectiveSubject(const MailSettings& settings, const I18n& i18n)
{
  // A template of only white space counts as empty.
  return isBlankText(settings.subjectTemplate) ? i18n.t("mail.defaultSubject") : settings.subjectTemplate;
}

std::string effectiveBody(const MailSettings& settings, const I18n& i18n)
{
  return isBlankText(settings.bodyTemplate) ? i18n.t("mail.defaultBody") : settings.bodyTemplate;
}

std::string storedSubject(std::string_view subject, const I18n& i18n)
{
  // Only white space at the ends is ignored; any inner change keeps the whole typed text.
  return trim(subject) == trim(i18n.t("mail.defaultSubject")) ? std::string() : std::string(subject);
}

std::string storedBody(std::string_view body, const I18n& i18n)
{
  return trim(body) == trim(i18n.t("mail.defaultBody")) ? std::string() : std::string(body);
}

} // namespace tallyhour::mail
