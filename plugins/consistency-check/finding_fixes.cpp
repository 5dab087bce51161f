/*
 * Checks and parses what a user types to correct a finding, then writes it through the core.
 * parseFixNumber serves both number and minutes fixes. validFixValue picks the check that fits a
 * FixKind. applyFix repeats that check against the finding's rule before building a change of the
 * rule's one field and handing it to the update call for the finding's record type.
 */
#include "plugins/consistency-check/finding_fixes.hpp"

#include "core/base/text.hpp"

#include <charconv>
#include <cmath>

namespace tallyhour::consistency_check {
namespace {

constexpr double minuteMs = 60'000.0;
// Longer than any working day could be; keeps the product far from the integer's end.
constexpr double longestMinutes = 1e9;

} // namespace

std::optional<double> parseFixNumber(std::string_view text)
{
  // Surrounding blanks are dropped first; more than 64 characters is refused before any parsing.
  std::string number = trim(text);
  if (number.empty() || number.size() > 64)
    return std::nullopt;
  // A comma becomes a point, so "1,5" parses as 1.5, while "1.234,5" turns into "1.234.5" and is
  // refused because parsing stops at the second point.
  for (char& c : number)
    if (c == ',')
      c = '.';
  // A leading sign of either kind is refused, so only unsigned decimals pass.
  if (number.front() == '+' || number.front() == '-')
    return std::nullopt;
  double value = 0;
  // chars_format::fixed keeps exponent forms such as "1e3" from parsing to the end.
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
  // Trailing text, infinities and zero are refused; the negated comparison also refuses NaN.
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value) || !(value > 0))
    return std::nullopt;
  return value;
}

std::optional<std::int64_t> minutesToDuration(std::string_view text)
{
  const auto minutes = parseFixNumber(text);
  // Capping first keeps the product at most 1e9 × 60,000 = 6e13 ms, far inside the 64-bit range.
  if (!minutes || *minutes > longestMinutes)
    return std::nullopt;
  // "1,5" gives 1.5 × 60,000 = 90,000 ms; "0.000001" gives 0.06 ms, which rounds to 0 and is
  // refused below.
  const auto duration = std::llround(*minutes * minuteMs);
  return duration > 0 ? std::optional(duration) : std::nullopt;
}

bool validFixValue(FixKind kind, std::string_view value)
{
  switch (kind) {
  case FixKind::none:
    return false;
  case FixKind::action:
    return true;
  case FixKind::number:
    return parseFixNumber(value).has_value();
  case FixKind::minutes:
    return minutesToDuration(value).has_value();
  case FixKind::text:
  case FixKind::multiline:
  case FixKind::email:
  case FixKind::choice:
    break;
  }
  // The text kinds and a choice are valid once something other than blanks is typed.
  return !trim(value).empty();
}

[[nodiscard]] Result<void> applyFix(PluginApi& api, const Finding& finding, std::string_view value)
{
  const Rule* rule = findRule(finding.rule);
  // An unknown rule, a finding marked not fixable or an invalid value all end here before any
  // write.
  if (!rule || !finding.fixable || !validFixValue(rule->fix, value))
    return fail("invalidFixValue", api.i18n().t("consistency.fixFailed"));
  if (rule->fix == FixKind::action)
    return api.clearOrphanInvoiceFlag(finding.entityId);
  Json changes = Json::object();
  const std::string field(rule->field);
  // Dereferencing the parse is sound because validFixValue already accepted this same value; text
  // kinds keep the value as typed, blanks included.
  if (rule->fix == FixKind::number)
    changes[field] = *parseFixNumber(value);
  else if (rule->fix == FixKind::minutes)
    changes[field] = *minutesToDuration(value);
  else
    changes[field] = std::string(value);
  switch (finding.entityType) {
  case EntityType::customer:
    TRY(api.updateCustomer(finding.entityId, changes));
    return {};
  case EntityType::project:
    TRY(api.updateProject(finding.entityId, changes));
    return {};
  case EntityType::company:
    // The company record has no id, so only the changes are passed.
    TRY(api.saveCompany(changes));
    return {};
  case EntityType::entry:
    TRY(api.updateEntry(finding.entityId, changes));
    return {};
  case EntityType::invoice:
  case EntityType::overlap:
    break;
  }
  // Invoices and overlaps have no field fix, so a finding of those types is refused like an
  // invalid value.
  return fail("invalidFixValue", api.i18n().t("consistency.fixFailed"));
}

} // namespace tallyhour::consistency_check
