#include "core/company/invoice_numbers.hpp"

#include <algorithm>
#include <cmath>

namespace tallyhour {
namespace {

// Larger numbers than this are not meaningful invoice numbers; saturating keeps the arithmetic sound.
constexpr std::int64_t largestNumber = 9'007'199'254'740'991; // 2^53 − 1

std::int64_t numberInRange(std::string_view number, std::string_view prefix)
{
  if (!number.starts_with(prefix))
    return 0;
  const auto rest = number.substr(prefix.size());
  if (rest.empty())
    return 0;
  std::int64_t value = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9')
      return 0;
    value = std::min(largestNumber, value * 10 + (c - '0'));
  }
  return value;
}

} // namespace

std::int64_t nextFreeInvoiceNumber(const InvoiceList& invoices, std::string_view prefix)
{
  std::int64_t largest = 0;
  for (const auto& invoice : invoices) {
    const auto number = invoice.find("number");
    if (number == invoice.end() || !number->is_string())
      continue;
    largest = std::max(largest, numberInRange(number->get_ref<const std::string&>(), prefix));
  }
  return std::min(largestNumber, largest + 1);
}

std::string previewInvoiceNumber(const InvoiceList& invoices, std::string_view prefix, double requested)
{
  const double typed = std::isfinite(requested) ? std::trunc(requested) : 1;
  const auto wanted = static_cast<std::int64_t>(std::clamp(typed, 1.0, static_cast<double>(largestNumber)));
  const std::int64_t number = std::max(wanted, nextFreeInvoiceNumber(invoices, prefix));
  std::string digits = std::to_string(number);
  if (digits.size() < 4)
    digits.insert(0, 4 - digits.size(), '0');
  return std::string(prefix) + digits;
}

} // namespace tallyhour
