/*
 * Property test comparing checkWorkspace with the plain reference below on 400 random workspaces.
 * randomWorkspace draws a JSON document, workspaceWith turns it into a WorkspaceState, and the
 * overlap scope cycles through all three values. Both sides pass their findings through
 * sortFindings, so the comparison covers content and order. A failing run prints the document.
 */
#include "check_workspaces.hpp"

#include "core/base/join.hpp"
#include "core/base/text.hpp"

#include <numeric>
#include <random>

// The check against a reference written the plain way: every rule by scanning the lists, overlaps by
// comparing every pair of entries and joining the pairs into clusters.
namespace tallyhour::consistency_check {
namespace {

using testing::workspaceWith;

// Blank means empty after trimming whitespace.
bool isBlank(std::string_view text)
{
  return trim(text).empty();
}

// Category and severity come from the rule table. The id joins rule and entity id with a colon, as
// in "customer.missing-email:c0".
Finding referenceFinding(std::string_view rule, EntityType type, const std::string& entityId,
                         const std::string& label, Json context = Json::object())
{
  const Rule& table = *findRule(rule);
  Finding finding{.id = std::string(rule) + ":" + entityId,
                  .rule = std::string(rule),
                  .category = table.category,
                  .severity = table.severity,
                  .entityType = type,
                  .entityId = entityId,
                  .label = label,
                  .context = std::move(context)};
  return finding;
}

// Gives an empty name when no project has the id, which then becomes an empty label.
std::string projectNameOf(const WorkspaceState& state, std::string_view id)
{
  for (const auto& project : state.projects)
    if (project.id == id)
      return project.name;
  return {};
}

std::vector<Finding> referenceOverlaps(const WorkspaceState& state, OverlapScope scope)
{
  std::vector<const TimeEntry*> taking;
  // Only entries with an id and a positive duration take time; the activity scope also requires an
  // activity.
  for (const auto& entry : state.entries)
    if (!entry.id.empty() && entry.durationMs > 0 && (scope != OverlapScope::activity || entry.activityId))
      taking.push_back(&entry);
  const auto sameGroup = [&](const TimeEntry& a, const TimeEntry& b) {
    return scope == OverlapScope::all ||
           (scope == OverlapScope::project ? a.projectId == b.projectId : a.activityId == b.activityId);
  };
  // Union-find over the entries: root[i] points toward a cluster's representative, and find walks
  // up until an entry is its own root.
  std::vector<std::size_t> root(taking.size());
  std::iota(root.begin(), root.end(), 0);
  const auto find = [&](std::size_t i) {
    while (root[i] != i)
      i = root[i];
    return i;
  };
  for (std::size_t i = 0; i < taking.size(); ++i)
    for (std::size_t j = i + 1; j < taking.size(); ++j) {
      const auto& a = *taking[i];
      const auto& b = *taking[j];
      // Intervals are half-open: 08:00–09:00 and 09:00–10:00 do not overlap, since neither start
      // lies before the other's end.
      if (sameGroup(a, b) && a.startTime < b.startTime + b.durationMs &&
          b.startTime < a.startTime + a.durationMs)
        root[find(i)] = find(j);
    }
  std::vector<Finding> findings;
  // Each representative r yields one cluster; a single entry is not an overlap.
  for (std::size_t r = 0; r < taking.size(); ++r) {
    std::vector<const TimeEntry*> cluster;
    for (std::size_t i = 0; i < taking.size(); ++i)
      if (find(i) == r)
        cluster.push_back(taking[i]);
    if (cluster.size() < 2)
      continue;
    // Sorting by start, then end, makes the front the earliest start; the cluster end is the
    // maximum end over all entries.
    std::ranges::sort(cluster, [](const TimeEntry* a, const TimeEntry* b) {
      return std::pair(a->startTime, a->startTime + a->durationMs) <
             std::pair(b->startTime, b->startTime + b->durationMs);
    });
    std::vector<std::string> ids;
    std::vector<std::string> names;
    Time end = 0;
    for (const auto* entry : cluster) {
      ids.push_back(entry->id);
      end = std::max(end, entry->startTime + entry->durationMs);
      const auto project = projectNameOf(state, entry->projectId);
      // Project names are kept once each, in cluster order.
      if (!project.empty() && std::ranges::find(names, project) == names.end())
        names.push_back(project);
    }
    // Ids sort as strings ("e10" before "e2"). Joined with '+', they form the entity id, as in
    // "entry.overlap:e1+e3".
    std::ranges::sort(ids);
    const auto joined = joinNonEmpty(ids, "+");
    auto finding = referenceFinding("entry.overlap", EntityType::overlap, joined, joinNonEmpty(names, " / "),
                                    Json{{"count", ids.size()},
                                         {"entryIds", ids},
                                         {"start", cluster.front()->startTime},
                                         {"end", end},
                                         {"scope", name(scope)}});
    // The start is set afterwards because referenceFinding has no parameter for it.
    finding.start = cluster.front()->startTime;
    findings.push_back(std::move(finding));
  }
  return findings;
}

std::vector<Finding> referenceCheck(const WorkspaceState& state, OverlapScope scope)
{
  std::vector<Finding> findings;
  const auto add = [&](Finding finding, bool fixable) {
    finding.fixable = fixable;
    findings.push_back(std::move(finding));
  };
  // An invoice counts as out unless its status is "canceled"; a missing status counts as out.
  bool invoiceOut = false;
  for (const auto& invoice : state.invoices)
    invoiceOut = invoiceOut || invoice.value("status", "") != "canceled";
  for (const auto& customer : state.customers) {
    const auto label = customer.name;
    if (isBlank(customer.address))
      add(referenceFinding("customer.missing-address", EntityType::customer, customer.id, label), true);
    if (isBlank(customer.email))
      add(referenceFinding("customer.missing-email", EntityType::customer, customer.id, label), true);
    else if (!customer.email.contains('@'))
      add(referenceFinding("customer.invalid-email", EntityType::customer, customer.id, label,
                           {{"email", customer.email}}),
          true);
    if (isBlank(customer.number))
      add(referenceFinding("customer.missing-number", EntityType::customer, customer.id, label), true);
    if (std::ranges::none_of(state.projects, [&](const Project& p) { return p.customerId == customer.id; }))
      add(referenceFinding("customer.no-project", EntityType::customer, customer.id, label), false);
    // Names match after collapsing spaces and lower-casing, so "Beta  Ltd" and "beta ltd" pair up.
    // Each member of the group gets its own finding with the group size; empty names are never
    // flagged.
    const auto key = lowerGerman(collapseSpaces(customer.name));
    const auto same = std::ranges::count_if(state.customers, [&](const Customer& other) {
      return lowerGerman(collapseSpaces(other.name)) == key;
    });
    if (!key.empty() && same >= 2)
      add(referenceFinding("customer.duplicate-name", EntityType::customer, customer.id, label,
                           {{"count", same}}),
          true);
  }
  for (const auto& project : state.projects) {
    const bool customer =
        std::ranges::any_of(state.customers, [&](const Customer& c) { return project.customerId == c.id; });
    const auto entries =
        std::ranges::count_if(state.entries, [&](const TimeEntry& e) { return e.projectId == project.id; });
    const auto billable = std::ranges::count_if(
        state.entries, [&](const TimeEntry& e) { return e.projectId == project.id && e.billable; });
    if (!customer)
      add(referenceFinding("project.no-customer", EntityType::project, project.id, project.name),
          !state.customers.empty());
    // A zero rate matters only once the project has entries or a customer.
    if (project.hourlyRate <= 0 && (entries > 0 || customer))
      add(referenceFinding("project.zero-rate", EntityType::project, project.id, project.name), true);
    if (entries > 0 && billable == 0)
      add(referenceFinding("project.no-billable-entries", EntityType::project, project.id, project.name),
          false);
  }
  for (const auto& invoice : state.invoices) {
    const std::string id = invoice["id"];
    // Invoices without a number are labelled by their id.
    const std::string label = invoice.value("number", "").empty() ? id : invoice.value("number", "");
    const bool canceled = invoice.value("status", "") == "canceled";
    // A missing snapshot and a blank snapshot address exclude each other.
    if (!invoice.contains("customer") || !invoice["customer"].is_object())
      add(referenceFinding("invoice.missing-customer-snapshot", EntityType::invoice, id, label), false);
    else if (isBlank(invoice["customer"].value("address", "")))
      add(referenceFinding("invoice.missing-customer-address", EntityType::invoice, id, label), false);
    // Canceled invoices are exempt; a missing grossTotal counts as 0.
    if (!canceled && !(invoice.value("grossTotal", 0.0) > 0))
      add(referenceFinding("invoice.zero-amount", EntityType::invoice, id, label), false);
    const auto bound =
        std::ranges::count_if(state.entries, [&](const TimeEntry& e) { return e.invoiceId == id; });
    if (canceled && bound > 0)
      add(referenceFinding("invoice.canceled-with-entries", EntityType::invoice, id, label,
                           {{"count", bound}}),
          false);
  }
  for (const auto& entry : state.entries) {
    const auto label = projectNameOf(state, entry.projectId);
    // A fixable finding on an invoiced entry becomes unfixable and records why; findings already
    // unfixable pass through unchanged.
    const auto locked = [&](Finding finding, bool fixable) {
      if (entry.invoiced && fixable) {
        finding.fixRefusal = "errors.entryInvoicedLocked";
        fixable = false;
      }
      add(std::move(finding), fixable);
    };
    if (!entry.activityId) {
      // The finding is fixable only if an unarchived activity of the entry's project exists, or a
      // project-less one while the activity scope is not per project.
      const bool choice = std::ranges::any_of(state.activities, [&](const Activity& a) {
        return !a.archived && (a.projectId == entry.projectId ||
                               (!a.projectId && state.activityScope != ActivityScope::project));
      });
      locked(referenceFinding("entry.no-activity", EntityType::entry, entry.id, label, {{"project", label}}),
             choice);
    }
    if (entry.durationMs <= 0)
      locked(referenceFinding("entry.zero-duration", EntityType::entry, entry.id, label), true);
    // Eight hours or more with a blank note. Hours round to nearest: exactly 8 hours gives
    // (28,800,000 + 1,800,000) / 3,600,000 = 8. The random set also has 8 hours minus a minute,
    // which is not flagged.
    if (entry.durationMs >= 8 * 3'600'000 && isBlank(entry.note))
      locked(referenceFinding("entry.long-no-note", EntityType::entry, entry.id, label,
                              {{"hours", (entry.durationMs + 1'800'000) / 3'600'000}}),
             true);
    const bool invoiceExists =
        std::ranges::any_of(state.invoices, [&](const Json& i) { return i["id"] == entry.invoiceId; });
    // Externally locked entries are exempt. Otherwise a missing invoiceId or one matching no
    // invoice is flagged, always as fixable, since it bypasses locked.
    if (entry.invoiced && !entry.externalLock && (!entry.invoiceId || !invoiceExists))
      add(referenceFinding("entry.invoiced-no-invoice", EntityType::entry, entry.id, label), true);
  }
  const auto& company = state.company;
  // Raised findings become errors once an invoice is out; the others keep the table's severity.
  const auto companyFinding = [&](std::string_view rule, bool raised, bool fixable) {
    auto finding = referenceFinding(rule, EntityType::company, "company", company.name);
    if (raised && invoiceOut)
      finding.severity = Severity::error;
    add(std::move(finding), fixable);
  };
  if (isBlank(company.name))
    companyFinding("company.missing-name", true, true);
  if (isBlank(company.address))
    companyFinding("company.missing-address", true, true);
  if (isBlank(company.email))
    companyFinding("company.missing-email", false, true);
  if (invoiceOut && isBlank(company.iban))
    companyFinding("company.missing-bank", false, true);
  if (!company.smallBusiness && isBlank(company.vatId))
    companyFinding("company.missing-vat-id", false, true);
  for (auto& overlap : referenceOverlaps(state, scope))
    findings.push_back(std::move(overlap));
  // The shared sort makes the comparison independent of the order in which findings were added.
  sortFindings(findings);
  return findings;
}

// A workspace of a few records with every field drawn from a handful of values, faults included.
Json randomWorkspace(std::mt19937& random)
{
  // pick takes a value by random modulo the array size; chance is true in about percent out of 100
  // draws.
  const auto pick = [&](const auto& values) { return values[random() % std::size(values)]; };
  const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  // Case and spacing variants of the same names exercise the duplicate-name rule; the empty name
  // is never a duplicate.
  const char* names[] = {"Acme", "acme ", "ACME", "Beta  Ltd", "beta ltd", "Gamma", ""};
  const char* texts[] = {"", " ", "Road 1", "x"};
  const char* emails[] = {"", "a@b", "ab.c", " "};
  const char* activityIds[] = {"a1", "a2", "ag"};
  Json customers = Json::array();
  // Zero to three customers, while projects pick c0 to c3, so a project can point at a customer
  // that does not exist.
  const int customerCount = static_cast<int>(random() % 4);
  for (int c = 0; c < customerCount; ++c)
    customers.push_back({{"id", "c" + std::to_string(c)},
                         {"name", pick(names)},
                         {"address", pick(texts)},
                         {"email", pick(emails)},
                         {"number", pick(texts)}});
  Json projects = Json::array();
  for (int p = 0; p < 3; ++p) {
    Json project{{"id", "p" + std::to_string(p)},
                 {"name", std::string("P") + std::to_string(p)},
                 {"hourlyRate", chance(40) ? 0 : 50}};
    if (chance(60))
      project["customerId"] = "c" + std::to_string(random() % 4);
    projects.push_back(project);
  }
  // a1 belongs to p0, a2 to p1 and is sometimes archived, ag has no project; p2 has no activity of
  // its own.
  Json activities =
      Json::array({{{"id", "a1"}, {"projectId", "p0"}, {"name", "Design"}},
                   {{"id", "a2"}, {"projectId", "p1"}, {"name", "Build"}, {"archived", chance(50)}},
                   {{"id", "ag"}, {"name", "Meeting"}}});
  Json invoices = Json::array();
  const int invoiceCount = static_cast<int>(random() % 3);
  for (int i = 0; i < invoiceCount; ++i) {
    Json invoice{{"id", "i" + std::to_string(i)},
                 {"number", chance(20) ? "" : "000" + std::to_string(i)},
                 {"status", chance(40) ? "canceled" : "issued"},
                 {"grossTotal", chance(30) ? 0 : 100}};
    if (chance(70))
      invoice["customer"] = {{"address", pick(texts)}};
    invoices.push_back(invoice);
  }
  Json entries = Json::array();
  const int entryCount = static_cast<int>(random() % 9);
  for (int e = 0; e < entryCount; ++e) {
    // Starts lie on a half-hour grid over eight hours, so overlapping and merely touching entries
    // are frequent.
    const Time start = testing::at(8) + static_cast<Time>(random() % 16) * 30 * 60'000;
    // Zero duration and both sides of the eight-hour threshold are included.
    const Time durations[] = {
        0, 30 * 60'000, 60 * 60'000, 90 * 60'000, 8 * 3'600'000 - 60'000, 8 * 3'600'000};
    Json entry{{"id", "e" + std::to_string(e)},
               {"projectId", "p" + std::to_string(random() % 3)},
               {"startTime", start},
               {"durationMs", pick(durations)},
               {"note", pick(texts)},
               {"billable", chance(70)}};
    if (chance(60))
      entry["activityId"] = pick(activityIds);
    // Invoiced entries are either externally locked or point at i0 to i3, while at most two
    // invoices exist, so dangling invoice ids occur.
    if (chance(25)) {
      entry["invoiced"] = true;
      if (chance(30))
        entry["externalLock"] = true;
      else
        entry["invoiceId"] = "i" + std::to_string(random() % 4);
    }
    entries.push_back(entry);
  }
  const char* scopes[] = {"project", "global", "mixed"};
  return {{"activityScope", pick(scopes)},
          {"company",
           {{"name", pick(texts)},
            {"address", pick(texts)},
            {"email", pick(texts)},
            {"iban", pick(texts)},
            {"vatId", pick(texts)},
            {"smallBusiness", chance(30)}}},
          {"customers", customers},
          {"projects", projects},
          {"activities", activities},
          {"invoices", invoices},
          {"entries", entries}};
}

TEST(ConsistencyProperty, TheCheckEqualsThePlainReferenceOnRandomWorkspaces)
{
  // A fixed seed yields the same 400 workspaces on each run, so a failure can be reproduced.
  std::mt19937 random(20261214);
  const OverlapScope scopes[] = {OverlapScope::all, OverlapScope::project, OverlapScope::activity};
  for (int run = 0; run < 400; ++run) {
    const auto document = randomWorkspace(random);
    const auto state = workspaceWith(document);
    // Cycling the scope by run number gives each scope about a third of the runs.
    const auto scope = scopes[run % 3];
    ASSERT_EQ(checkWorkspace(state, WorkspaceType::self_managed, scope), referenceCheck(state, scope))
        << document.dump();
  }
}

} // namespace
} // namespace tallyhour::consistency_check
