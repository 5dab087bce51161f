#pragma once

#include "core/model/model.hpp"

#include <string>

// Invoice records as the invoice store writes them, for the document tests: the company "Ada
// Consulting" with bank details, the customer "ACME GmbH", line items of one hour each from 5 January
// 2026 at 80 per hour.
namespace tallyhour::billing_testing {

constexpr Time invoiceDay = 1'767'607'200'000; // 2026-01-05T10:00:00Z
constexpr Time oneHour = 3'600'000;

inline Json invoiceLine(int index, std::string description, Json activity = nullptr)
{
  return Json{{"entryId", "e" + std::to_string(index)},
              {"date", invoiceDay + (index - 1) * 86'400'000LL},
              {"activityId", activity.is_string() ? Json("a-" + activity.get<std::string>()) : Json(nullptr)},
              {"activityName", activity},
              {"hourlyRate", 80},
              {"description", std::move(description)},
              {"durationMs", oneHour},
              {"hours", 1.0}};
}

// `items` line items "Task 1", "Task 2", … with the activity "Development"; fields in `extra` win.
inline Json invoiceRecord(int items, const Json& extra = Json::object())
{
  Json lines = Json::array();
  for (int i = 1; i <= items; ++i)
    lines.push_back(invoiceLine(i, "Task " + std::to_string(i), "Development"));
  const double net = 80.0 * items;
  Json invoice{
      {"id", "invoice-1"},
      {"seq", 1},
      {"number", "2026-0001"},
      {"projectId", "web"},
      {"projectName", "Website"},
      {"issueDate", invoiceDay + 40 * 86'400'000LL},
      {"serviceFrom", invoiceDay},
      {"serviceTo", invoiceDay + (items - 1) * 86'400'000LL},
      {"hourlyRate", 80},
      {"smallBusiness", false},
      {"vatRate", 19},
      {"roundingMode", "nearest"},
      {"totalDurationMs", items * oneHour},
      {"billableMs", items * oneHour},
      {"netTotal", net},
      {"vatAmount", net * 0.19},
      {"grossTotal", net * 1.19},
      {"status", "issued"},
      {"paymentTermDays", 14},
      {"invoiceInlineItemLimit", 8},
      {"company",
       {{"name", "Ada Consulting"},
        {"address", "Main Street 1\n\n 10115 Berlin "},
        {"email", "ada@example.com"},
        {"phone", "+49 30 1234"},
        {"vatId", "DE123456789"},
        {"bank", "Spree Bank"},
        {"iban", "DE02 1001 0010 0006 8201 01"},
        {"bic", "SPREDEBBXXX"},
        {"currency", "EUR"}}},
      {"customer", {{"name", "ACME GmbH"}, {"address", "Road 2\n20095 Hamburg"}, {"number", "K-17"}}},
      {"lineItems", std::move(lines)}};
  invoice.update(extra, true);
  return invoice;
}

} // namespace tallyhour::billing_testing
