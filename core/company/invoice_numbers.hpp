#pragma once

#include "core/model/model.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tallyhour {

// The next free number of a prefix's number range: one more than the largest number given so far
// in that range among `invoices` (canceled ones included), 1 when there is none.
std::int64_t nextFreeInvoiceNumber(const InvoiceList& invoices, std::string_view prefix);

} // namespace tallyhour
