#pragma once

#include "core/json/json.hpp"
#include "core/workspaces/capabilities.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the data check finds: one finding per rule and record, the fixed table of rules, their order
// and counts.
namespace tallyhour::consistency_check {

enum class Category { customers, projects, invoices, entries, company };
enum class Severity { error, warning, tip };
enum class EntityType { customer, project, invoice, entry, overlap, company };
// How a finding's one field is corrected in place: a text input of some kind, a choice, or an action
// that needs no value.
enum class FixKind { none, text, multiline, email, number, minutes, choice, action };

std::string_view name(Category value);
std::string_view name(Severity value);
std::string_view name(EntityType value);
std::string_view name(FixKind value);

struct Rule {
  std::string_view id;
  Category category;
  Severity severity; // the company's name and address rise to errors once an invoice is out
  FixKind fix;
  std::string_view field; // the record's field the fix writes
  // The workspace must offer it for the rule to run: the data is hidden without it, and the same
  // capability lets the core change that data.
  std::string_view capability;
  std::string_view textKey; // under `consistency.rules.`: title, explanation, action
};

// Every rule, in no particular order.
std::span<const Rule> rules();
// The rule of that id; nullptr for an unknown one.
const Rule* findRule(std::string_view id);

struct Finding {
  std::string id; // rule id, a colon, the entity id (for overlaps the cluster's entry ids)
  std::string rule;
  Category category = Category::customers;
  Severity severity = Severity::tip;
  EntityType entityType = EntityType::customer;
  std::string entityId; // `company` for the company record
  std::string label;
  Json context = Json::object();
  // Whether the rule's fix may be offered for this record; the reason's text key when the core would
  // refuse it ("" when the rule has no fix).
  bool fixable = false;
  std::string fixRefusal;
  // For overlaps: where the cluster begins, which orders them.
  std::int64_t start = 0;

  bool operator==(const Finding&) const = default;
};

// Errors before warnings before tips, then by category, then by id; overlaps among themselves by
// where they begin.
bool findingBefore(const Finding& a, const Finding& b);
void sortFindings(std::vector<Finding>& findings);

struct FindingCounts {
  std::int64_t error = 0;
  std::int64_t warning = 0;
  std::int64_t tip = 0;
  std::int64_t total = 0;
  std::int64_t dismissed = 0;

  bool operator==(const FindingCounts&) const = default;
};

// Counts what is not dismissed per severity; dismissed findings only in `dismissed`.
template <class IsDismissed>
FindingCounts countFindings(std::span<const Finding> findings, IsDismissed dismissed)
{
  FindingCounts counts;
  for (const auto& finding : findings) {
    if (dismissed(finding.id)) {
      ++counts.dismissed;
      continue;
    }
    ++counts.total;
    ++(finding.severity == Severity::error     ? counts.error
       : finding.severity == Severity::warning ? counts.warning
                                               : counts.tip);
  }
  return counts;
}

Json toJson(const Finding& finding);

} // namespace tallyhour::consistency_check
