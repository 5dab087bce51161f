#pragma once

#include "core/model/model.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// Larger numbers than this are not meaningful invoice numbers; saturating keeps the arithmetic sound.
inline constexpr std::int64_t largestInvoiceNumber = 9'007'199'254'740'991; // 2^53 − 1

// The value of a run of decimal digits, saturating at `largestInvoiceNumber`.
std::int64_t digitsValue(std::string_view digits);

// What an invoice number counts in the range of `prefix`: the part after the prefix as a number when
// the number starts with the prefix and the rest is one or more decimal digits, else 0.
std::int64_t numberInRange(std::string_view number, std::string_view prefix);

// An invoice number: the prefix and the sequence number written with at least four digits.
std::string formatInvoiceNumber(std::string_view prefix, std::int64_t seq);

// The next free number of a prefix's number range: one more than the largest number given so far
// in that range among `invoices` (canceled ones included), 1 when there is none. Walks the list;
// the store answers the same from its index.
std::int64_t nextFreeInvoiceNumber(const InvoiceList& invoices, std::string_view prefix);

// The number the next invoice would get when the user asks for `requested` (not a finite number: 1)
// and the range's next free number is `nextFree`: raised to it, at least 1, such as `RE-0042`.
std::string previewInvoiceNumber(std::string_view prefix, double requested, std::int64_t nextFree);

} // namespace tallyhour
