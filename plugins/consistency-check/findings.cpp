/*
 * Holds the fixed table of rules and the name lists that turn the four enums into their JSON
 * strings. It also holds the order and the serialisation of findings. Checks look a rule up by id
 * with findRule and copy its category, severity and fix kind into each finding. The rule's
 * capability decides whether it runs at all. sortFindings then orders the findings with
 * findingBefore, and toJson writes the enum members out by name.
 */
#include "plugins/consistency-check/findings.hpp"

#include "core/base/enum_names.hpp"

#include <algorithm>
#include <tuple>

namespace tallyhour::consistency_check {
namespace {

// Each list gives the names in the order the enum declares its members.
constexpr auto categoryNames = enumNames<Category>("customers", "projects", "invoices", "entries", "company");
constexpr auto severityNames = enumNames<Severity>("error", "warning", "tip");
constexpr auto entityTypeNames =
    enumNames<EntityType>("customer", "project", "invoice", "entry", "overlap", "company");
constexpr auto fixKindNames =
    enumNames<FixKind>("none", "text", "multiline", "email", "number", "minutes", "choice", "action");

using enum Category;
using enum Severity;

// Every rule with FixKind::none has an empty field, since no fix is offered for it. The severity
// here is the base value; a check may raise it for one finding. The capability is tested against
// the workspace type before the rule runs.
constexpr std::array<Rule, 23> ruleTable{{
    {"customer.missing-address", customers, warning, FixKind::multiline, "address", "ownMasterData",
     "customerMissingAddress"},
    {"customer.invalid-email", customers, error, FixKind::email, "email", "ownMasterData",
     "customerInvalidEmail"},
    {"customer.missing-email", customers, tip, FixKind::email, "email", "ownMasterData",
     "customerMissingEmail"},
    {"customer.missing-number", customers, tip, FixKind::text, "number", "ownMasterData",
     "customerMissingNumber"},
    {"customer.no-project", customers, tip, FixKind::none, "", "ownMasterData", "customerNoProject"},
    {"customer.duplicate-name", customers, warning, FixKind::text, "name", "ownMasterData",
     "customerDuplicateName"},
    {"project.no-customer", projects, warning, FixKind::choice, "customerId", "ownMasterData",
     "projectNoCustomer"},
    // The core lets only an invoicing workspace change a project's rate.
    {"project.zero-rate", projects, warning, FixKind::number, "hourlyRate", "invoicing", "projectZeroRate"},
    {"project.no-billable-entries", projects, tip, FixKind::none, "", "timeTracking",
     "projectNoBillableEntries"},
    {"invoice.missing-customer-snapshot", invoices, error, FixKind::none, "", "invoicing",
     "invoiceMissingCustomerSnapshot"},
    {"invoice.missing-customer-address", invoices, warning, FixKind::none, "", "invoicing",
     "invoiceMissingCustomerAddress"},
    {"invoice.zero-amount", invoices, warning, FixKind::none, "", "invoicing", "invoiceZeroAmount"},
    {"invoice.canceled-with-entries", invoices, warning, FixKind::none, "", "invoicing",
     "invoiceCanceledWithEntries"},
    {"entry.no-activity", entries, tip, FixKind::choice, "activityId", "timeTracking", "entryNoActivity"},
    {"entry.zero-duration", entries, error, FixKind::minutes, "durationMs", "timeTracking",
     "entryZeroDuration"},
    {"entry.long-no-note", entries, tip, FixKind::text, "note", "timeTracking", "entryLongNoNote"},
    {"entry.invoiced-no-invoice", entries, warning, FixKind::action, "invoiced", "timeTracking",
     "entryInvoicedNoInvoice"},
    {"entry.overlap", entries, warning, FixKind::none, "", "timeTracking", "entryOverlap"},
    {"company.missing-name", company, warning, FixKind::text, "name", "company", "companyMissingName"},
    {"company.missing-address", company, warning, FixKind::multiline, "address", "company",
     "companyMissingAddress"},
    {"company.missing-email", company, tip, FixKind::email, "email", "company", "companyMissingEmail"},
    {"company.missing-bank", company, warning, FixKind::text, "iban", "invoicing", "companyMissingBank"},
    {"company.missing-vat-id", company, tip, FixKind::text, "vatId", "tax", "companyMissingVatId"},
}};

} // namespace

std::string_view name(Category value)
{
  return categoryNames(value);
}
std::string_view name(Severity value)
{
  return severityNames(value);
}
std::string_view name(EntityType value)
{
  return entityTypeNames(value);
}
std::string_view name(FixKind value)
{
  return fixKindNames(value);
}

std::span<const Rule> rules()
{
  return ruleTable;
}

const Rule* findRule(std::string_view id)
{
  // A linear search over the 23 rules, matching on the id member.
  const auto found = std::ranges::find(ruleTable, id, &Rule::id);
  // Callers that pass ids written into the code dereference the result unchecked, so those ids
  // must appear in the table.
  return found == ruleTable.end() ? nullptr : &*found;
}

bool findingBefore(const Finding& a, const Finding& b)
{
  // Enum order decides: error before warning before tip, then customers, projects, invoices,
  // entries, company.
  if (std::tie(a.severity, a.category) != std::tie(b.severity, b.category))
    return std::tie(a.severity, a.category) < std::tie(b.severity, b.category);
  // Overlap ids share their rule's prefix, so they stay one run in id order; inside it they go by time.
  if (a.entityType == EntityType::overlap && b.entityType == EntityType::overlap && a.start != b.start)
    return a.start < b.start;
  // Plain string order; for two customer tips, "customer.missing-email:c2" comes before
  // "customer.missing-number:c1" because 'e' < 'n'.
  return a.id < b.id;
}

void sortFindings(std::vector<Finding>& findings)
{
  std::ranges::sort(findings, findingBefore);
}

Json toJson(const Finding& finding)
{
  // Only these eight fields go out; fixable, fixRefusal and start are not written.
  return Json{{"id", finding.id},
              {"rule", finding.rule},
              {"category", name(finding.category)},
              {"severity", name(finding.severity)},
              {"entityType", name(finding.entityType)},
              {"entityId", finding.entityId},
              {"label", finding.label},
              {"context", finding.context}};
}

} // namespace tallyhour::consistency_check
