#pragma once

#include "billing/einvoice/einvoice_model.hpp"
#include "core/base/error.hpp"

#include <cstddef>
#include <string_view>

namespace tallyhour {

// The largest received e-invoice read (50 MB); larger files are refused before reading.
inline constexpr std::size_t eInvoiceReadLimit = 52'428'800;
// Deeper element nesting than this is no invoice.
inline constexpr int eInvoiceNestingLimit = 64;

// Reads a received e-invoice, UBL (Invoice or CreditNote) or CII (CrossIndustryInvoice), into the
// model; its `format` names the syntax. Errors: FILE_TOO_LARGE, EMPTY, NOT_XML (also for a document
// type declaration or nesting deeper than the limit), UNSUPPORTED_ROOT. External entities, DTDs and
// the network are never touched.
[[nodiscard]] Result<EInvoiceModel> readEInvoice(std::string_view text);

} // namespace tallyhour
