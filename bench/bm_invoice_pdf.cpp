#include "billing/invoice_document/invoice_pdf.hpp"

#include "invoice_document/invoice_record.hpp"

#include <benchmark/benchmark.h>

namespace tallyhour::bench {
namespace {

// "Download as PDF" of an invoice beyond the inline limit: the document's values, the service
// summary, the totals and the timesheet pages, written as a finished PDF.
void BM_InvoicePdf(benchmark::State& state)
{
  const Json invoice = billing_testing::invoiceRecord(static_cast<int>(state.range(0)));
  const I18n i18n(Language::en);
  for (auto _ : state) {
    auto bytes = buildInvoicePdf(invoiceDocumentValues(invoice, {}, i18n), i18n);
    if (!bytes) {
      state.SkipWithError("the PDF could not be built");
      return;
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_InvoicePdf)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
