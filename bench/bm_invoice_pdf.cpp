#include "billing/invoice_document/invoice_pdf.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace tallyhour::bench {
namespace {

// An invoice of `items` line items of one hour over three activities, as the invoice store writes it.
Json invoiceOf(std::int64_t items)
{
  constexpr Time start = 1'767'607'200'000; // 2026-01-05T10:00:00Z
  const char* activities[] = {"Design", "Development", "Review"};
  Json lines = Json::array();
  for (std::int64_t i = 0; i < items; ++i) {
    const char* activity = activities[i % 3];
    lines.push_back(Json{{"entryId", "entry-" + std::to_string(i)},
                         {"date", start + i * 86'400'000},
                         {"activityId", std::string("activity-") + activity},
                         {"activityName", activity},
                         {"hourlyRate", 95},
                         {"description", "Work on the customer portal, part " + std::to_string(i % 7)},
                         {"durationMs", 3'600'000},
                         {"hours", 1.0}});
  }
  const double net = 95.0 * static_cast<double>(items);
  return Json{{"id", "invoice-bench"},
              {"number", "2026-0042"},
              {"projectName", "Customer portal"},
              {"issueDate", start + items * 86'400'000},
              {"serviceFrom", start},
              {"serviceTo", start + (items - 1) * 86'400'000},
              {"hourlyRate", 95},
              {"smallBusiness", false},
              {"vatRate", 19},
              {"roundingMode", "nearest"},
              {"totalDurationMs", items * 3'600'000},
              {"billableMs", items * 3'600'000},
              {"netTotal", net},
              {"vatAmount", net * 0.19},
              {"grossTotal", net * 1.19},
              {"paymentTermDays", 14},
              {"invoiceInlineItemLimit", 8},
              {"company",
               {{"name", "Ada Consulting"},
                {"address", "Main Street 1\n10115 Berlin"},
                {"email", "ada@example.com"},
                {"phone", "+49 30 1234"},
                {"vatId", "DE123456789"},
                {"bank", "Spree Bank"},
                {"iban", "DE02 1001 0010 0006 8201 01"},
                {"bic", "SPREDEBBXXX"}}},
              {"customer", {{"name", "ACME GmbH"}, {"address", "Road 2\n20095 Hamburg"}, {"number", "K-17"}}},
              {"lineItems", std::move(lines)}};
}

// "Download as PDF" of an invoice beyond the inline limit: the document's values, the service
// summary, the totals and the timesheet pages, written as a finished PDF.
void BM_InvoicePdf(benchmark::State& state)
{
  const Json invoice = invoiceOf(state.range(0));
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
