/*
 * Runs each rule the workspace type's capabilities allow over one state and returns the findings
 * sorted. Check first builds sets and maps of views into the state. Its passes then add findings
 * to one shared vector, and each pass reads what earlier passes left in the members. Overlap
 * findings come from overlapFindings after the other passes, and the whole vector is sorted once.
 * The state must outlive the Check, since the members keep views into it.
 */
#include "plugins/consistency-check/workspace_check.hpp"

#include "core/base/text.hpp"
#include "plugins/consistency-check/overlaps.hpp"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace tallyhour::consistency_check {
namespace {

// Eight hours: 8 × 3,600,000 = 28,800,000 ms.
constexpr Time longEntryMs = 28'800'000;
constexpr double hourMs = 3'600'000.0;

bool blank(std::string_view text)
{
  return trim(text).empty();
}

// What one pass over a kind of record learns for the passes over the others.
struct EntryFacts {
  std::int64_t count = 0;
  std::int64_t billable = 0;
};

class Check {
public:
  Check(const WorkspaceState& state, WorkspaceType type, OverlapScope scope)
      : state_(state), type_(type), scope_(scope)
  {
  }

  std::vector<Finding> run()
  {
    // The order matters: checkEntries needs the invoice ids, checkProjects needs the entry counts,
    // checkCustomers needs the customers that have projects, and checkInvoices needs the entry
    // counts per invoice.
    indexRecords();
    checkEntries();
    checkProjects();
    checkCustomers();
    checkInvoices();
    checkCompany();
    if (runs("entry.overlap"))
      for (auto& finding : overlapFindings(state_.entries, scope_, projectNames_))
        findings_.push_back(std::move(finding));
    sortFindings(findings_);
    // findings_ is left moved-from, so each Check serves one run.
    return std::move(findings_);
  }

private:
  // The rule's capability comes from the table; an id missing from it would be dereferenced as
  // null.
  bool runs(std::string_view rule) const { return hasCapability(type_, findRule(rule)->capability); }

  Finding& add(std::string_view ruleId, EntityType type, std::string_view entityId, std::string_view label)
  {
    const Rule& rule = *findRule(ruleId);
    Finding& finding = findings_.emplace_back();
    // For example "customer.missing-email:c7".
    finding.id = std::string(ruleId) + ":" + std::string(entityId);
    finding.rule = ruleId;
    finding.category = rule.category;
    finding.severity = rule.severity;
    finding.entityType = type;
    finding.entityId = entityId;
    finding.label = label;
    // Starts from whether the rule has a fix at all; callers may narrow it afterwards.
    finding.fixable = rule.fix != FixKind::none;
    return finding;
  }

  std::string_view projectName(std::string_view projectId) const
  {
    const auto found = projectNames_.find(projectId);
    return found == projectNames_.end() ? std::string_view() : found->second;
  }

  void indexRecords()
  {
    // Records with an empty id are not indexed; a repeated project id keeps its first name, since
    // emplace does not replace.
    for (const auto& project : state_.projects)
      if (!project.id.empty())
        projectNames_.emplace(project.id, project.name);
    for (const auto& customer : state_.customers)
      if (!customer.id.empty())
        customerIds_.insert(customer.id);
    for (const auto& invoice : state_.invoices) {
      const auto id = invoice.find("id");
      if (id != invoice.end() && id->is_string())
        invoiceIds_.insert(id->get_ref<const std::string&>());
      // Any invoice whose status is not "canceled" counts as out, including one that has no
      // status.
      if (invoice.value("status", "") != "canceled")
        invoiceOut_ = true;
    }
    std::int64_t globals = 0;
    for (const auto& activity : state_.activities) {
      // Archived activities are never offered, so they are not counted.
      if (activity.archived)
        continue;
      if (activity.projectId)
        ++ownActivities_[*activity.projectId];
      else
        ++globals;
    }
    // Under the project activity scope, activities bound to no project are not offered to entries.
    globalActivities_ = state_.activityScope == ActivityScope::project ? 0 : globals;
  }

  // The fix for a missing activity is a choice, so it is offered only when there is some activity
  // to choose.
  bool offersActivities(std::string_view projectId) const
  {
    if (globalActivities_ > 0)
      return true;
    const auto own = ownActivities_.find(projectId);
    return own != ownActivities_.end() && own->second > 0;
  }

  void checkEntries()
  {
    const bool noActivity = runs("entry.no-activity");
    // Every entry rule needs the same capability, so this one flag gates them all.
    const bool timeTracking = runs("entry.zero-duration");
    for (const auto& entry : state_.entries) {
      // Counted for each entry, even those without an id and even when the entry rules do not run,
      // because checkProjects and checkInvoices read these counts.
      auto& facts = entryFacts_[entry.projectId];
      ++facts.count;
      facts.billable += entry.billable ? 1 : 0;
      if (entry.invoiceId)
        ++boundEntries_[*entry.invoiceId];
      if (entry.id.empty() || !timeTracking)
        continue;
      const auto label = projectName(entry.projectId);
      if (noActivity && !entry.activityId) {
        auto& finding = add("entry.no-activity", EntityType::entry, entry.id, label);
        finding.context = Json{{"project", label}};
        finding.fixable = offersActivities(entry.projectId);
        lockWhenInvoiced(finding, entry);
      }
      if (entry.durationMs <= 0)
        lockWhenInvoiced(add("entry.zero-duration", EntityType::entry, entry.id, label), entry);
      // Exactly eight hours counts. The hours are rounded half away from zero, so 30,600,000 ms,
      // which is 8.5 h, shows as 9.
      if (entry.durationMs >= longEntryMs && blank(entry.note)) {
        auto& finding = add("entry.long-no-note", EntityType::entry, entry.id, label);
        finding.context = Json{{"hours", std::llround(static_cast<double>(entry.durationMs) / hourMs)}};
        lockWhenInvoiced(finding, entry);
      }
      // Entries under an external lock are left out. This finding is not passed to
      // lockWhenInvoiced, because its action is what clears the invoiced flag.
      if (entry.invoiced && !entry.externalLock &&
          (!entry.invoiceId || !invoiceIds_.contains(*entry.invoiceId)))
        add("entry.invoiced-no-invoice", EntityType::entry, entry.id, label);
    }
  }

  // The core refuses every change to an invoiced entry, so its fixes are not offered.
  static void lockWhenInvoiced(Finding& finding, const TimeEntry& entry)
  {
    // Only narrows: a finding that was not fixable stays as it is and gets no refusal key.
    if (entry.invoiced && finding.fixable) {
      finding.fixable = false;
      finding.fixRefusal = "errors.entryInvoicedLocked";
    }
  }

  void checkProjects()
  {
    for (const auto& project : state_.projects) {
      // Recorded before the id test, so a project without an id still counts for its customer.
      if (project.customerId)
        customersWithProjects_.insert(*project.customerId);
      if (project.id.empty())
        continue;
      // A customer id that names no existing customer counts as having no customer.
      const bool hasCustomer = project.customerId && customerIds_.contains(*project.customerId);
      const auto facts = entryFacts_.find(project.id);
      const auto entries = facts == entryFacts_.end() ? EntryFacts{} : facts->second;
      if (!hasCustomer && runs("project.no-customer"))
        add("project.no-customer", EntityType::project, project.id, project.name).fixable =
            !customerIds_.empty();
      // The negated test also catches NaN; a project that has neither entries nor a customer is
      // not asked for a rate.
      if (!(project.hourlyRate > 0) && (entries.count > 0 || hasCustomer) && runs("project.zero-rate"))
        add("project.zero-rate", EntityType::project, project.id, project.name);
      if (entries.count > 0 && entries.billable == 0 && runs("project.no-billable-entries"))
        add("project.no-billable-entries", EntityType::project, project.id, project.name);
    }
  }

  void checkCustomers()
  {
    // All six customer rules need the same capability, so one test gates them.
    if (!runs("customer.missing-address"))
      return;
    std::unordered_map<std::string, std::int64_t> names;
    for (const auto& customer : state_.customers)
      if (!customer.id.empty() && !blank(customer.name))
        ++names[lowerGerman(collapseSpaces(customer.name))];
    for (const auto& customer : state_.customers) {
      if (customer.id.empty())
        continue;
      const auto add = [&](std::string_view rule) -> Finding& {
        return this->add(rule, EntityType::customer, customer.id, customer.name);
      };
      if (blank(customer.address))
        add("customer.missing-address");
      if (blank(customer.email))
        add("customer.missing-email");
      else if (customer.email.find('@') == std::string::npos)
        add("customer.invalid-email").context = Json{{"email", customer.email}};
      if (blank(customer.number))
        add("customer.missing-number");
      if (!customersWithProjects_.contains(customer.id))
        add("customer.no-project");
      if (!blank(customer.name)) {
        const auto count = names[lowerGerman(collapseSpaces(customer.name))];
        // Each customer sharing the name gets its own finding, with the shared count.
        if (count >= 2)
          add("customer.duplicate-name").context = Json{{"count", count}};
      }
    }
  }

  void checkInvoices()
  {
    // All four invoice rules need the same capability.
    if (!runs("invoice.zero-amount"))
      return;
    for (const auto& invoice : state_.invoices) {
      const auto id = invoice.value("id", Json());
      if (!id.is_string() || id.get_ref<const std::string&>().empty())
        continue;
      const auto& invoiceId = id.get_ref<const std::string&>();
      const auto number = invoice.value("number", Json());
      // The invoice number is the label when it is a non-empty string; otherwise the id stands in.
      const std::string label = number.is_string() && !number.get_ref<const std::string&>().empty()
                                    ? number.get<std::string>()
                                    : invoiceId;
      const auto add = [&](std::string_view rule) -> Finding& {
        return this->add(rule, EntityType::invoice, invoiceId, label);
      };
      const auto customer = invoice.value("customer", Json());
      if (!customer.is_object())
        add("invoice.missing-customer-snapshot");
      else if (!customer.value("address", Json()).is_string() || blank(customer.value("address", "")))
        add("invoice.missing-customer-address");
      const bool canceled = invoice.value("status", "") == "canceled";
      const auto gross = invoice.value("grossTotal", Json());
      // A missing or non-numeric gross counts as zero; canceled invoices are exempt.
      if (!canceled && !(gross.is_number() && gross.get<double>() > 0))
        add("invoice.zero-amount");
      const auto bound = boundEntries_.find(invoiceId);
      // Counts come from checkEntries, which runs before this pass.
      if (canceled && bound != boundEntries_.end())
        add("invoice.canceled-with-entries").context = Json{{"count", bound->second}};
    }
  }

  void checkCompany()
  {
    const auto& company = state_.company;
    const auto add = [&](std::string_view rule) -> Finding& {
      return this->add(rule, EntityType::company, "company", company.name);
    };
    const auto invoiceOut = [&](Finding& finding) {
      if (invoiceOut_)
        finding.severity = Severity::error;
    };
    if (runs("company.missing-name") && blank(company.name))
      invoiceOut(add("company.missing-name"));
    if (runs("company.missing-address") && blank(company.address))
      invoiceOut(add("company.missing-address"));
    if (runs("company.missing-email") && blank(company.email))
      add("company.missing-email");
    // A missing bank account is reported only once an invoice is out, and then as a warning.
    if (runs("company.missing-bank") && invoiceOut_ && blank(company.iban))
      add("company.missing-bank");
    // A small business is not asked for a VAT id.
    if (runs("company.missing-vat-id") && !company.smallBusiness && blank(company.vatId))
      add("company.missing-vat-id");
  }

  const WorkspaceState& state_;
  WorkspaceType type_;
  OverlapScope scope_;
  std::vector<Finding> findings_;
  ProjectNames projectNames_;
  std::unordered_set<std::string_view> customerIds_;
  std::unordered_set<std::string_view> invoiceIds_;
  std::unordered_set<std::string_view> customersWithProjects_;
  std::unordered_map<std::string_view, std::int64_t> ownActivities_;
  std::int64_t globalActivities_ = 0;
  std::unordered_map<std::string_view, EntryFacts> entryFacts_;
  std::unordered_map<std::string_view, std::int64_t> boundEntries_;
  bool invoiceOut_ = false;
};

} // namespace

std::vector<Finding> checkWorkspace(const WorkspaceState& state, WorkspaceType type, OverlapScope scope)
{
  // A new Check for each call, since run moves its findings out.
  return Check(state, type, scope).run();
}

} // namespace tallyhour::consistency_check
