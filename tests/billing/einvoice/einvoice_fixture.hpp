/*
 * Shared fixtures for the e-invoice tests, with times in Berlin local time. `EInvoiceTest` sets TZ
 * before each test so local-day arithmetic is fixed. `issuedInvoice` returns a complete issued
 * invoice record, and callers can replace top-level fields. `modelOf` finds the current customer
 * whose id matches the invoice's customer copy and passes it to `buildEInvoiceModel` with the
 * given settings and company profile.
 */
#pragma once

#include "billing/einvoice/einvoice_model.hpp"
#include "core/calendar/local_date.hpp"
#include "core/model/serialise.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

// Invoice records and their e-invoice models for the e-invoice tests, in Berlin time.
namespace tallyhour::einvoice_testing {

class EInvoiceTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
};

// 2026-03-20 10:00 in Berlin.
inline Time march20()
{
  return localInstant({2026, 3, 20}, 10, 0);
}

// An issued invoice with complete company and customer copies: 42.50 net at 19 %, one activity.
inline Json issuedInvoice(Json extra = Json::object())
{
  // 1,800,000 ms is 0.5 h at 85 per hour, giving 42.50 net. 19 % of that is 8.075, stored as 8.08.
  Json invoice{{"id", "invoice-1"},
               {"number", "2026-0007"},
               {"issueDate", march20()},
               {"hourlyRate", 85},
               {"smallBusiness", false},
               {"vatRate", 19},
               {"billableMs", 1'800'000},
               {"totalDurationMs", 1'800'000},
               {"netTotal", 42.5},
               {"vatAmount", 8.08},
               {"grossTotal", 50.58},
               {"paymentTermDays", 14},
               {"company",
                {{"name", "Ada Consulting"},
                 {"address", "Musterweg 1\nD-12345 Berlin\nDeutschland"},
                 {"email", "ada@example.org"},
                 {"phone", "+49 30 1234"},
                 {"vatId", "DE123456789"},
                 {"iban", "DE02120300000000202051"},
                 {"bic", "BYLADEM1001"},
                 {"bank", "Example Bank"},
                 {"currency", "EUR"}}},
               {"customer",
                {{"id", "acme"},
                 {"name", "Acme GmbH"},
                 {"address", "Hafenstraße 5\n20095 Hamburg"},
                 {"email", "billing@acme.example"},
                 {"number", "K-100"}}},
               {"activityGroups", Json::array({{{"activityName", "Development"},
                                                {"billableMs", 1'800'000},
                                                {"hourlyRate", 85},
                                                {"netAmount", 42.5}}})}};
  // `update` replaces whole top-level values. Passing `company` swaps out the entire company copy,
  // not single fields.
  invoice.update(extra);
  return invoice;
}

inline EInvoiceModel modelOf(const Json& invoice, const EInvoiceSettings& settings = {},
                             const CompanyProfile& company = {}, const std::vector<Customer>& customers = {})
{
  // A missing or malformed customer copy matches no customer, so an empty object is passed as the
  // current record.
  const Json& copy = invoice.is_object() && invoice.contains("customer") ? invoice["customer"] : Json();
  const auto current = std::ranges::find_if(customers, [&](const Customer& customer) {
    return copy.is_object() && copy.value("id", Json()) == customer.id;
  });
  // "No activity" is the name used for lines whose items have no activity.
  return buildEInvoiceModel(invoice, settings, toJson(company),
                            current == customers.end() ? Json::object() : toJson(*current), "No activity");
}

} // namespace tallyhour::einvoice_testing
