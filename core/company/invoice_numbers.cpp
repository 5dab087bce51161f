/*
 * Reads and writes invoice numbers made of a prefix and decimal digits. numberInRange and
 * digitsValue extract a range's sequence number, saturating at largestInvoiceNumber.
 * nextFreeInvoiceNumber takes the largest number in a list plus one. previewInvoiceNumber clamps a
 * requested number, raises it to the next free number and formats it.
 */
#include "core/company/invoice_numbers.hpp"

#include <algorithm>
#include <cmath>

namespace tallyhour {

std::int64_t digitsValue(std::string_view digits)
{
  std::int64_t value = 0;
  // Clamping at each step keeps value × 10 + 9 well inside int64, since value never exceeds 2^53 −
  // 1.
  for (const char c : digits)
    value = std::min(largestInvoiceNumber, value * 10 + (c - '0'));
  return value;
}

std::int64_t numberInRange(std::string_view number, std::string_view prefix)
{
  if (!number.starts_with(prefix))
    return 0;
  const auto rest = number.substr(prefix.size());
  if (rest.empty() || !std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return digitsValue(rest);
}

std::string formatInvoiceNumber(std::string_view prefix, std::int64_t seq)
{
  std::string digits = std::to_string(seq);
  // Pads to four digits, so 42 becomes "0042"; longer numbers stay as they are.
  if (digits.size() < 4)
    digits.insert(0, 4 - digits.size(), '0');
  return std::string(prefix) + digits;
}

std::int64_t nextFreeInvoiceNumber(const InvoiceList& invoices, std::string_view prefix)
{
  std::int64_t largest = 0;
  for (const auto& invoice : invoices) {
    const auto number = invoice.find("number");
    if (number == invoice.end() || !number->is_string())
      continue;
    largest = std::max(largest, numberInRange(number->get_ref<const std::string&>(), prefix));
  }
  return std::min(largestInvoiceNumber, largest + 1);
}

std::string previewInvoiceNumber(std::string_view prefix, double requested, std::int64_t nextFree)
{
  const double typed = std::isfinite(requested) ? std::trunc(requested) : 1;
  const auto wanted =
      static_cast<std::int64_t>(std::clamp(typed, 1.0, static_cast<double>(largestInvoiceNumber)));
  return formatInvoiceNumber(prefix, std::max(wanted, nextFree));
}

} // namespace tallyhour
