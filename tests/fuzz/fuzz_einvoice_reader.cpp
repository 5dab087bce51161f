// Feeds arbitrary files to the reader of received e-invoices. Whatever arrives, reading answers with
// a model or an error code and never crashes; a model read, written as XRechnung and read again keeps
// its number, its lines, its VAT subtotals (an exemption reason only where exempt) and its amount due, and
// the written document is read without error.
#include "billing/einvoice/einvoice_check.hpp"
#include "billing/einvoice/einvoice_reader.hpp"
#include "billing/einvoice/einvoice_writer.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// The subtotals as the writer states them: an exemption reason only for exempt ones.
std::vector<tallyhour::EInvoiceTax> asWritten(std::vector<tallyhour::EInvoiceTax> taxes)
{
  for (auto& tax : taxes)
    if (tax.category != "E")
      tax.exemptionReason.clear();
  return taxes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace tallyhour;
  const auto read = readEInvoice(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read) {
    const std::string& code = read.error().code;
    if (code != "EMPTY" && code != "NOT_XML" && code != "UNSUPPORTED_ROOT")
      __builtin_trap();
    return 0;
  }
  static_cast<void>(checkEInvoice(&*read));
  const auto again = readEInvoice(writeEInvoiceXml(*read));
  if (!again || again->invoiceNumber != read->invoiceNumber || again->lines.size() != read->lines.size() ||
      again->taxes != asWritten(read->taxes) || again->totals.payableAmount != read->totals.payableAmount ||
      again->format != EInvoiceFormat::ubl)
    __builtin_trap();
  return 0;
}
