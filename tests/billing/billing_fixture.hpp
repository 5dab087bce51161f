#pragma once

#include "billing/invoices/invoice_store.hpp"
#include "core/json/json.hpp"

#include "store_fixture.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Workspaces for the billing tests: a company with name, address and IBAN, the project "web" at 80
// per hour for the customer "acme", and the entries and invoices a test gives.
namespace tallyhour::billing_testing {

constexpr Time hour = 3'600'000;
constexpr Time day = 24 * hour;
constexpr Time jan5 = 1'767'600'000'000; // 2026-01-05T08:00:00Z

inline Json entry(std::string id, Time start, Time duration, Json extra = Json::object())
{
  Json value{{"id", std::move(id)}, {"projectId", "web"}, {"startTime", start}, {"durationMs", duration}};
  value.update(extra);
  return value;
}

inline Json storedInvoice(std::string number, std::int64_t seq, Json extra = Json::object())
{
  Json value{{"id", "stored-" + number},
             {"seq", seq},
             {"number", number},
             {"projectId", "web"},
             {"issueDate", 1'700'000'000'000},
             {"createdAt", 1'700'000'000'000},
             {"company", {{"invoiceNumberPrefix", "2026-"}}},
             {"entryIds", Json::array()}};
  value.update(extra);
  return value;
}

// Records given as a braced list, which is always an array of them, or as a Json array. (A braced
// list of one Json given for a Json is that one value under clang, an array of it under gcc.)
struct Records {
  Records(std::initializer_list<Json> records) : value(std::vector<Json>(records)) {}
  Records(std::vector<Json> records) : value(std::move(records)) {}
  Records(Json records) : value(std::move(records)) {}
  Json value;
};

// A company with name, address and IBAN, the project "web" at 80 per hour for the customer "acme",
// and the given entries.
inline Json workspace(Records entries, Json company = Json::object(), Records invoices = {})
{
  Json profile{{"name", "Ada Consulting"}, {"address", "Main Street 1\n10115 Berlin"}, {"iban", "DE00 1234"}};
  profile.update(company);
  Json state = Json::object();
  state["projects"] =
      Json::array({{{"id", "web"}, {"name", "Website"}, {"hourlyRate", 80}, {"customerId", "acme"}}});
  state["customers"] = Json::array(
      {{{"id", "acme"}, {"name", "ACME"}, {"address", "Road 2"}}, {{"id", "other"}, {"name", "Other"}}});
  state["activities"] = Json::array(
      {{{"id", "design"}, {"name", "Design"}}, {{"id", "dev"}, {"name", "Development"}, {"hourlyRate", 95}}});
  state["entries"] = std::move(entries.value);
  state["company"] = std::move(profile);
  state["invoices"] = std::move(invoices.value);
  return state;
}

// The workspace of the tag filter's tests: "web" selected, with the entries a (1 h), b (2 h), c (3 h)
// and n (half an hour, not billable), a day apart.
inline Json tagFilterWorkspace()
{
  Json state = workspace({entry("a", jan5, hour), entry("b", jan5 + day, 2 * hour),
                          entry("c", jan5 + 2 * day, 3 * hour),
                          entry("n", jan5 + 3 * day, hour / 2, {{"billable", false}})});
  state["selectedProjectId"] = "web";
  return state;
}

class BillingFixture : public testing::StoreFixture {
protected:
  InvoiceStore& use(const Json& state)
  {
    load(dumpJson(state));
    store->setHookListener([this](std::string_view name, const Json& payload) {
      hooks.emplace_back(std::string(name), payload);
    });
    invoices.emplace(*store);
    return *invoices;
  }

  std::optional<InvoiceStore> invoices;
  std::vector<std::pair<std::string, Json>> hooks;
};

} // namespace tallyhour::billing_testing
