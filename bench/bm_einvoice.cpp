/*
 * Times two e-invoice paths: exporting an issued invoice record (building the model, checking it,
 * writing the XML) and reading a received CII document, then checking the model that was read.
 * Each benchmark builds its input once, before the timed loop, from a generator that scales with
 * the benchmark's argument. Inside the loop the result is tested, and a failed check or a short
 * read throws, so a broken input stops the run instead of timing a failure path. DoNotOptimize
 * keeps the written XML and the check result from being dropped as unused.
 */
#include "billing/einvoice/einvoice_check.hpp"
#include "billing/einvoice/einvoice_reader.hpp"
#include "billing/einvoice/einvoice_writer.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tallyhour::bench {
namespace {

// An issued invoice at 19 % with this many activity groups of one hour each at 85.
Json issuedInvoice(std::int64_t groups)
{
  Json activityGroups = Json::array();
  for (std::int64_t i = 0; i < groups; ++i)
    activityGroups.push_back({{"activityName", "Activity " + std::to_string(i)},
                              {"billableMs", 3'600'000},
                              {"hourlyRate", 85},
                              {"netAmount", 85}});
  // The totals match the lines: 100 groups give a net of 8,500, VAT of about 1,615 and a gross of
  // about 10,115.
  const double net = 85.0 * static_cast<double>(groups);
  return Json{{"number", "2026-0042"},
              {"issueDate", 1'774'000'800'000},
              {"vatRate", 19},
              {"netTotal", net},
              {"vatAmount", net * 0.19},
              {"grossTotal", net * 1.19},
              {"paymentTermDays", 14},
              {"company",
               {{"name", "Ada Consulting"},
                {"address", "Musterweg 1\n12345 Berlin"},
                {"email", "ada@example.org"},
                {"phone", "+49 30 1234"},
                {"vatId", "DE123456789"},
                {"iban", "DE02120300000000202051"}}},
              {"customer",
               {{"id", "acme"},
                {"name", "Acme GmbH"},
                {"address", "Hafenstraße 5\n20095 Hamburg"},
                {"email", "billing@acme.example"}}},
              {"activityGroups", std::move(activityGroups)}};
}

// Exporting an invoice: the model from the record, its check and the XML (target: ≤ 5 ms for 100
// lines).
void BM_EInvoiceExport(benchmark::State& state)
{
  // The record and the two empty objects are built once, outside the loop, so only the export
  // itself is timed.
  const Json invoice = issuedInvoice(state.range(0));
  const Json company = Json::object();
  const Json customer = Json::object();
  for (auto _ : state) {
    // The model is rebuilt on every iteration, so its cost counts toward the export time.
    const EInvoiceModel model = buildEInvoiceModel(invoice, {}, company, customer, "No activity");
    // Throwing rather than skipping ends the whole run, because an invalid model would time a
    // different path than a real export.
    if (!checkEInvoice(&model).valid())
      throw std::runtime_error("the benchmark's invoice is incomplete");
    benchmark::DoNotOptimize(writeEInvoiceXml(model));
  }
}
// Arg(100) reaches issuedInvoice as state.range(0), giving 100 activity groups.
BENCHMARK(BM_EInvoiceExport)->Arg(100)->Unit(benchmark::kMillisecond);

// A received CII document of this many lines (10,000 lines make about 10 MB), read as the worker
// reads it (target: ≤ 250 ms).
std::string ciiDocument(std::int64_t lines)
{
  // The header, the line items and the closing tags are appended in document order, so the text
  // stays well-formed XML.
  std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100" xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100" xmlns:udt="urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100">
  <rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>
  <rsm:ExchangedDocument><ram:ID>R-1</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime><udt:DateTimeString format="102">20260320</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>
  <rsm:SupplyChainTradeTransaction>
)";
  // Numbering starts at 1, and each number goes into the line's ID, the article ID and the name,
  // so no two lines are identical.
  for (std::int64_t i = 1; i <= lines; ++i) {
    const std::string id = std::to_string(i);
    text +=
        "    <ram:IncludedSupplyChainTradeLineItem>\n"
        "      <ram:AssociatedDocumentLineDocument><ram:LineID>" +
        id +
        "</ram:LineID></ram:AssociatedDocumentLineDocument>\n"
        "      <ram:SpecifiedTradeProduct><ram:SellerAssignedID>ART-" +
        id + "</ram:SellerAssignedID><ram:Name>Consulting hour " + id +
        "</ram:Name><ram:Description>Consulting work by the hour, see the timesheet of the month for the "
        "days.</ram:Description></ram:SpecifiedTradeProduct>\n"
        "      "
        "<ram:SpecifiedLineTradeAgreement><ram:NetPriceProductTradePrice><ram:ChargeAmount>85.00</"
        "ram:ChargeAmount>"
        "</ram:NetPriceProductTradePrice></ram:SpecifiedLineTradeAgreement>\n"
        "      <ram:SpecifiedLineTradeDelivery><ram:BilledQuantity "
        "unitCode=\"HUR\">1</ram:BilledQuantity></ram:SpecifiedLineTradeDelivery>\n"
        "      "
        "<ram:SpecifiedLineTradeSettlement><ram:ApplicableTradeTax><ram:TypeCode>VAT</"
        "ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode>"
        "<ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
        "<ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>85.00</ram:LineTotalAmount>"
        "</ram:SpecifiedTradeSettlementLineMonetarySummation></ram:SpecifiedLineTradeSettlement>\n"
        "    </ram:IncludedSupplyChainTradeLineItem>\n";
  }
  // Closes the transaction and the root element that were opened in the header.
  text += "  </rsm:SupplyChainTradeTransaction>\n</rsm:CrossIndustryInvoice>\n";
  return text;
}

void BM_EInvoiceRead(benchmark::State& state)
{
  // The document is generated once, outside the timed loop, so only the reading and checking are
  // measured.
  const std::string text = ciiDocument(state.range(0));
  // Reports the document's size next to the time, about 10 MB for 10,000 lines.
  state.counters["bytes"] = static_cast<double>(text.size());
  for (auto _ : state) {
    const auto read = readEInvoice(text);
    // A read that succeeds but returns fewer lines than were generated also counts as a failure.
    if (!read || read->lines.size() != static_cast<std::size_t>(state.range(0)))
      throw std::runtime_error("the benchmark's document was not read");
    // The check on the read model is part of the timed work.
    benchmark::DoNotOptimize(checkEInvoice(&*read));
  }
}
BENCHMARK(BM_EInvoiceRead)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
