#pragma once

#include "billing/dunning/dunning_records.hpp"
#include "billing/dunning/reminder_calculation.hpp"
#include "core/i18n/i18n.hpp"
#include "core/store/entry_index.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the payments panel shows, worked out here: the summary cards, the invoice list, the detail of
// the selected invoice with its reminder and which actions are open, the settings form and the
// customers' payment behaviour.
namespace tallyhour::dunning {

struct DunningInputs {
  const WorkspaceState& state;
  const EntryIndex& entries;     // of the state's entries
  const InvoiceBriefs& invoices; // of the state's invoices
  const DunningSettings& settings;
  const DunningRecords& records;
  Time now;
  const I18n& i18n;
};

// One non-canceled invoice and where it stands.
struct DunningItem {
  const InvoiceBrief* brief;
  const DunningRecord* record;
  InvoiceStanding standing;
  std::size_t order = 0; // the invoice's place in the list

  const Json& invoice() const { return *brief->invoice; }
};
// Unpaid ones first, then by days overdue (descending); equal ones keep the invoice order.
std::vector<DunningItem> dunningItems(const DunningInputs& inputs);
// Brings the items up to a change of one invoice's record: its standing again, and its place.
void updateDunningItem(std::vector<DunningItem>& items, const DunningInputs& inputs,
                       std::string_view invoiceId);

struct Receivables {
  std::int64_t openCount = 0;
  WideCents openAmount = 0;
  std::int64_t overdueCount = 0;
  WideCents overdueAmount = 0;
};
Receivables receivablesOf(const std::vector<DunningItem>& items);
// Payments received in the calendar year of `now`: the gross of the invoices paid in it.
WideCents paidInYearOf(const std::vector<DunningItem>& items, Time now);

struct DunningQuery {
  std::optional<std::string> invoiceId;
  std::optional<int> level;
  std::int64_t offset = 0;
  std::int64_t limit = 100;
  bool composeAvailable = false;
};

// The `DunningView` bridge type, over the inputs' items (`dunningItems`).
Json dunningView(const DunningInputs& inputs, const std::vector<DunningItem>& items,
                 const DunningQuery& query);
// The `DunningCustomersView` bridge type.
Json customersView(const DunningInputs& inputs);

// Why no reminder can be made for the invoice now (paid, or not past its due day); none when it can.
std::optional<std::string> reminderBlocker(const InvoiceStanding& standing, const I18n& i18n);

// "mailto:" with the address, subject and body, each percent-encoded as a URI component.
std::string mailtoLink(std::string_view address, std::string_view subject, std::string_view body);

// An amount in the invoice currency of the interface language.
std::string moneyText(const I18n& i18n, WideCents cents, Currency currency);

} // namespace tallyhour::dunning
