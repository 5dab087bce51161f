#pragma once

#include "core/model/model.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// The next free number of a prefix's number range: one more than the largest number given so far
// in that range among `invoices` (canceled ones included), 1 when there is none.
std::int64_t nextFreeInvoiceNumber(const InvoiceList& invoices, std::string_view prefix);

// The number the next invoice of `prefix` would get when the user asks for `requested` (not a
// finite number: 1): raised to the next free one, at least 1, written with four digits or more
// after the prefix, such as `RE-0042`.
std::string previewInvoiceNumber(const InvoiceList& invoices, std::string_view prefix, double requested);

} // namespace tallyhour
