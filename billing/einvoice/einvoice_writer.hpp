#pragma once

#include "billing/einvoice/einvoice_model.hpp"

#include <string>
#include <string_view>

namespace tallyhour {

// The model as an XRechnung document in UBL 2.1 Invoice syntax: one element per line, indented by
// two blanks per level; leaves without text left out; characters XML 1.0 does not allow dropped.
std::string writeEInvoiceXml(const EInvoiceModel& model);

// "XRechnung-<number>.xml", the number reduced to ASCII letters, digits, "_", "." and "-".
std::string eInvoiceFileName(std::string_view invoiceNumber);
inline constexpr std::string_view eInvoiceMediaType = "application/xml;charset=utf-8";

// The text without the characters XML 1.0 does not allow (controls other than tab, line feed and
// carriage return, U+FFFE, U+FFFF) and without bytes that are not well-formed UTF-8.
std::string xmlAllowedText(std::string_view text);

} // namespace tallyhour
