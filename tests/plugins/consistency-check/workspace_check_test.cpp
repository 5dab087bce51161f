/*
 * Tests for checkWorkspace. Each test builds a workspace with workspaceWith, runs the check for a
 * workspace type and an overlap scope, then looks up findings by id with findingOf. Every id is
 * the rule name, a colon and the entity id, such as "entry.zero-duration:e1", so one lookup names
 * both the rule and the record. The tests cover each rule on both sides of its threshold, how
 * duplicates count, which findings are fixable, what team members see, the order of findings and
 * their counts, and how overlapping entries form clusters under each scope.
 */
#include "check_workspaces.hpp"

#include <optional>
#include <set>

namespace tallyhour::consistency_check {
namespace {

using testing::at;
using testing::entryAt;
using testing::findingOf;
using testing::workspaceWith;

// An empty patch leaves the base workspace as it is, so any finding here would come from the base
// data alone. Every row in the rule table below therefore starts from zero findings.
TEST(ConsistencyRules, ACompleteWorkspaceHasNoFindings)
{
  // Compares against an empty vector instead of checking size, so a failure prints the stray
  // findings themselves.
  EXPECT_EQ(checkWorkspace(workspaceWith(Json::object()), WorkspaceType::self_managed, OverlapScope::all),
            std::vector<Finding>{});
}

// One row of the rule table. The check passes when a finding with the given id exists exactly when
// found is true.
struct RuleCase {
  const char* what;
  const char* patch; // merged into the complete workspace
  // The full finding id to look up, rule and entity joined by a colon, for example
  // "company.missing-name:company".
  const char* finding;
  bool found;
  // Left empty for rows whose finding must be absent, or whose severity is not the point of the
  // row.
  std::optional<Severity> severity = std::nullopt;
  Json context = nullptr; // checked when not null
};

// Each row shows one condition on its true side, its false side or its border.
const RuleCase ruleCases[] = {
    {"8 h without note is long", R"({"entries": [{"id": "e1", "projectId": "p1", "activityId": "a1",
      "startTime": 1772438400000, "durationMs": 28800000, "note": "  "}]})",
     "entry.long-no-note:e1", true, Severity::tip, Json{{"hours", 8}}},
    {"7 h 59 min is not", R"({"entries": [{"id": "e1", "projectId": "p1", "activityId": "a1",
      "startTime": 1772438400000, "durationMs": 28740000, "note": ""}]})",
     "entry.long-no-note:e1", false},
    {"a noted long entry is fine", R"({"entries": [{"id": "e1", "projectId": "p1", "activityId": "a1",
      "startTime": 1772438400000, "durationMs": 36000000, "note": "Release"}]})",
     "entry.long-no-note:e1", false},
    {"nameless company, only canceled invoices: warning", R"({"company": {"name": " "},
      "invoices": [{"id": "i1", "number": "0001", "status": "canceled", "grossTotal": 10, "customer": {"address": "Road 1"}}]})",
     "company.missing-name:company", true, Severity::warning},
    {"nameless company, one issued invoice: error", R"({"company": {"name": ""},
      "invoices": [{"id": "i1", "number": "0001", "status": "canceled", "grossTotal": 10, "customer": {"address": "Road 1"}},
                   {"id": "i2", "number": "0002", "status": "issued", "grossTotal": 10, "customer": {"address": "Road 1"}}]})",
     "company.missing-name:company", true, Severity::error},
    {"bank details only matter once an invoice is out", R"({"company": {"iban": ""}})",
     "company.missing-bank:company", false},
    {"names differing in case and blanks are duplicates", R"({"customers": [
      {"id": "c1", "name": "Acme  Corp", "address": "a", "email": "a@a", "number": "1"},
      {"id": "c2", "name": "acme corp", "address": "a", "email": "a@a", "number": "2"},
      {"id": "c3", "name": "Acme Co", "address": "a", "email": "a@a", "number": "3"}],
      "projects": [{"id": "p1", "name": "Web", "customerId": "c1", "hourlyRate": 80},
                   {"id": "p2", "name": "App", "customerId": "c2", "hourlyRate": 80},
                   {"id": "p3", "name": "Ops", "customerId": "c3", "hourlyRate": 80}]})",
     "customer.duplicate-name:c2", true, Severity::warning, Json{{"count", 2}}},
    {"a name of its own is no duplicate", R"({"customers": [
      {"id": "c1", "name": "Acme  Corp", "address": "a", "email": "a@a", "number": "1"},
      {"id": "c2", "name": "Acme Co", "address": "a", "email": "a@a", "number": "2"}],
      "projects": [{"id": "p1", "name": "Web", "customerId": "c1", "hourlyRate": 80},
                   {"id": "p2", "name": "App", "customerId": "c2", "hourlyRate": 80}]})",
     "customer.duplicate-name:c1", false},
    {"an e-mail without @ is suspicious", R"({"customers": [{"id": "c1", "name": "Acme", "address": "a",
      "email": "ap.acme.test", "number": "1"}]})",
     "customer.invalid-email:c1", true, Severity::error, Json{{"email", "ap.acme.test"}}},
    {"an empty e-mail is missing, not suspicious",
     R"({"customers": [{"id": "c1", "name": "Acme", "address": "a",
      "email": "", "number": "1"}]})",
     "customer.invalid-email:c1", false},
    {"an empty e-mail is a tip", R"({"customers": [{"id": "c1", "name": "Acme", "address": "a",
      "email": "", "number": "1"}]})",
     "customer.missing-email:c1", true, Severity::tip},
    {"zero rate with entries",
     R"({"projects": [{"id": "p1", "name": "Web", "hourlyRate": 0, "customerId": "c1"}],
      "entries": [{"id": "e1", "projectId": "p1", "activityId": "a1", "startTime": 1772438400000, "durationMs": 60000,
      "note": "x"}]})",
     "project.zero-rate:p1", true, Severity::warning},
    {"zero rate without entries or customer", R"({"projects": [{"id": "p1", "name": "Web", "hourlyRate": 0},
      {"id": "p2", "name": "App", "customerId": "c1", "hourlyRate": 90}]})",
     "project.zero-rate:p1", false},
    {"a project without customer", R"({"projects": [{"id": "p1", "name": "Web", "hourlyRate": 80},
      {"id": "p2", "name": "App", "customerId": "c1", "hourlyRate": 90}]})",
     "project.no-customer:p1", true, Severity::warning},
    {"a customer without project", R"({"projects": [{"id": "p1", "name": "Web", "hourlyRate": 80}]})",
     "customer.no-project:c1", true, Severity::tip},
    {"orphan flag with a gone invoice", R"({"entries": [{"id": "e1", "projectId": "p1", "activityId": "a1",
      "startTime": 1772438400000, "durationMs": 60000, "note": "x", "invoiced": true, "invoiceId": "gone"}]})",
     "entry.invoiced-no-invoice:e1", true, Severity::warning},
    {"a team lock is no orphan", R"({"entries": [{"id": "e1", "projectId": "p1", "activityId": "a1",
      "startTime": 1772438400000, "durationMs": 60000, "note": "x", "invoiced": true, "externalLock": true}]})",
     "entry.invoiced-no-invoice:e1", false},
    {"canceled invoice still bound", R"({"invoices": [{"id": "i1", "number": "0001", "status": "canceled",
      "grossTotal": 10, "customer": {"address": "Road 1"}}],
      "entries": [{"id": "e1", "projectId": "p1", "activityId": "a1", "startTime": 1772438400000,
      "durationMs": 60000, "note": "x", "invoiced": true, "invoiceId": "i1"}]})",
     "invoice.canceled-with-entries:i1", true, Severity::warning, Json{{"count", 1}}},
    {"an issued invoice binds its entries",
     R"({"invoices": [{"id": "i1", "number": "0001", "status": "issued",
      "grossTotal": 10, "customer": {"address": "Road 1"}}],
      "entries": [{"id": "e1", "projectId": "p1", "activityId": "a1", "startTime": 1772438400000,
      "durationMs": 60000, "note": "x", "invoiced": true, "invoiceId": "i1"}]})",
     "invoice.canceled-with-entries:i1", false},
    {"an invoice without customer copy",
     R"({"invoices": [{"id": "i1", "number": "0001", "grossTotal": 10}]})",
     "invoice.missing-customer-snapshot:i1", true, Severity::error},
    {"a canceled invoice of 0 is fine", R"({"invoices": [{"id": "i1", "number": "0001", "status": "canceled",
      "grossTotal": 0, "customer": {"address": "Road 1"}}]})",
     "invoice.zero-amount:i1", false},
    {"all entries non-billable", R"({"entries": [{"id": "e1", "projectId": "p1", "activityId": "a1",
      "startTime": 1772438400000, "durationMs": 60000, "note": "x", "billable": false}]})",
     "project.no-billable-entries:p1", true, Severity::tip},
    {"zero duration is an error", R"({"entries": [{"id": "e1", "projectId": "p1", "activityId": "a1",
      "startTime": 1772438400000, "durationMs": 0, "note": "x"}]})",
     "entry.zero-duration:e1", true, Severity::error},
    {"an entry without activity names its project", R"({"entries": [{"id": "e1", "projectId": "p1",
      "startTime": 1772438400000, "durationMs": 60000, "note": "x"}]})",
     "entry.no-activity:e1", true, Severity::tip, Json{{"project", "Web"}}},
    {"a small business needs no VAT id", R"({"company": {"vatId": "", "smallBusiness": true}})",
     "company.missing-vat-id:company", false},
};

// Rows sit on a threshold from both sides. 28,800,000 ms is exactly 8 h and is reported;
// 28,740,000 ms is one minute less and is not. A blank note such as "  " counts as no note, but
// "Release" does. A nameless company is only a warning while its one invoice is canceled, and
// becomes an error once an issued invoice exists.
TEST(ConsistencyRules, EachRuleOnBothSidesOfItsCondition)
{
  for (const auto& row : ruleCases) {
    const auto findings =
        checkWorkspace(workspaceWith(Json::parse(row.patch)), WorkspaceType::self_managed, OverlapScope::all);
    const Finding* finding = findingOf(findings, row.finding);
    // ASSERT stops the whole test at the first row whose presence is wrong, so later rows are not
    // checked until that one passes. The row text labels the failure.
    ASSERT_EQ(finding != nullptr, row.found) << row.what;
    // An absent finding that was expected to be absent has nothing more to compare.
    if (!finding)
      continue;
    if (row.severity)
      EXPECT_EQ(finding->severity, *row.severity) << row.what;
    if (!row.context.is_null())
      EXPECT_EQ(finding->context, row.context) << row.what;
  }
}

// " Acme   Corp " and "ACME corp" become the same name once case is ignored, outer blanks are
// trimmed and inner runs of blanks shrink to one. Both customers therefore get a duplicate
// finding, each with count 2, not only the second one.
TEST(ConsistencyRules, BothDuplicatesCountTwoAndADanglingCustomerIdCountsAsNone)
{
  auto state = workspaceWith(Json::parse(R"({"customers": [
      {"id": "c1", "name": " Acme   Corp ", "address": "a", "email": "a@a", "number": "1"},
      {"id": "c2", "name": "ACME corp", "address": "a", "email": "a@a", "number": "2"}],
      "projects": [{"id": "p1", "name": "Web", "customerId": "c1", "hourlyRate": 80},
                   {"id": "p2", "name": "App", "customerId": "c2", "hourlyRate": 80}]})"));
  // Loading drops an unknown customer id; one left behind later must still count as none.
  state.projects.mutableAt(1).customerId = "ghost";
  const auto findings = checkWorkspace(state, WorkspaceType::self_managed, OverlapScope::all);
  for (const auto* id : {"customer.duplicate-name:c1", "customer.duplicate-name:c2"}) {
    ASSERT_NE(findingOf(findings, id), nullptr) << id;
    EXPECT_EQ(findingOf(findings, id)->context, (Json{{"count", 2}}));
  }
  // A dangling id counts twice: p2 gets no-customer and c2 loses its only project. p1 still points
  // at c1, so it gets no finding.
  EXPECT_NE(findingOf(findings, "project.no-customer:p2"), nullptr);
  EXPECT_NE(findingOf(findings, "customer.no-project:c2"), nullptr);
  EXPECT_EQ(findingOf(findings, "project.no-customer:p1"), nullptr);
}

// Tests whether findings on entries offer a fix. "billed" is bound to invoice i1, so both its
// findings are refused with errors.entryInvoicedLocked. The orphan points at a missing invoice, so
// clearing its flag stays fixable. Activities list only a1 for p1, so "noChoice" on p2 has nothing
// to pick. It is not fixable, yet it carries no refusal key either.
TEST(ConsistencyRules, FixesTheCoreWouldRefuseAreNotOffered)
{
  const auto findings = checkWorkspace(workspaceWith(Json::parse(R"({
      "invoices": [{"id": "i1", "number": "0001", "grossTotal": 10, "customer": {"address": "Road 1"}}],
      "entries": [{"id": "open", "projectId": "p1", "startTime": 1772438400000, "durationMs": 0, "note": ""},
                  {"id": "billed", "projectId": "p1", "startTime": 1772442000000, "durationMs": 0, "note": "",
                   "invoiced": true, "invoiceId": "i1"},
                  {"id": "orphan", "projectId": "p1", "activityId": "a1", "startTime": 1772445600000,
                   "durationMs": 60000, "note": "x", "invoiced": true, "invoiceId": "gone"},
                  {"id": "noChoice", "projectId": "p2", "startTime": 1772449200000, "durationMs": 60000, "note": "x"}],
      "activities": [{"id": "a1", "projectId": "p1", "name": "Design"}]})")),
                                       WorkspaceType::self_managed, OverlapScope::all);
  // An empty refusal means the finding carries no refusal message, whether it is fixable or not.
  const struct {
    const char* id;
    bool fixable;
    const char* refusal;
  } expected[] = {
      {"entry.zero-duration:open", true, ""},
      {"entry.no-activity:open", true, ""},
      {"entry.zero-duration:billed", false, "errors.entryInvoicedLocked"},
      {"entry.no-activity:billed", false, "errors.entryInvoicedLocked"},
      {"entry.invoiced-no-invoice:orphan", true, ""},
      // The project offers no activity to choose.
      {"entry.no-activity:noChoice", false, ""},
  };
  // Each expected id must exist before its flags are read, hence ASSERT_NE ahead of the two
  // EXPECTs.
  for (const auto& row : expected) {
    const Finding* finding = findingOf(findings, row.id);
    ASSERT_NE(finding, nullptr) << row.id;
    EXPECT_EQ(finding->fixable, row.fixable) << row.id;
    EXPECT_EQ(finding->fixRefusal, row.refusal) << row.id;
  }
}

// The data breaks company, customer, project, invoice and entry rules at once. For team_member
// only the entry rule survives, so the exact id list proves the other four categories are left
// out.
TEST(ConsistencyRules, ATeamMemberIsCheckedOnlyOnWhatItSeesAndMayChange)
{
  const auto state =
      workspaceWith(Json::parse(R"({"company": {"name": "", "address": "", "email": "", "vatId": ""},
      "customers": [{"id": "c1", "name": "Acme", "address": "", "email": "x", "number": ""}],
      "projects": [{"id": "p1", "name": "Web", "hourlyRate": 0}],
      "invoices": [{"id": "i1", "number": "0001", "grossTotal": 0}],
      "entries": [{"id": "e1", "projectId": "p1", "activityId": "a1", "startTime": 1772438400000, "durationMs": 0,
                   "note": "x"}]})"));
  std::vector<std::string> ids;
  for (const auto& finding : checkWorkspace(state, WorkspaceType::team_member, OverlapScope::all))
    ids.push_back(finding.id);
  // An exact list, so any extra entry finding would fail too. e1 has an activity and a note, so
  // only its zero duration is reported.
  EXPECT_EQ(ids, std::vector<std::string>({"entry.zero-duration:e1"}));
  // The same data in a workspace of its own shows every category.
  const auto own = checkWorkspace(state, WorkspaceType::self_managed, OverlapScope::all);
  for (const auto* id : {"company.missing-name:company", "customer.invalid-email:c1", "project.zero-rate:p1",
                         "invoice.zero-amount:i1"})
    EXPECT_NE(findingOf(own, id), nullptr) << id;
}

// Findings come sorted by severity: errors, then warnings, then tips. Within one severity the
// categories follow a fixed order that is not alphabetical: customer before entry before project
// before company. Ids break ties within a category.
TEST(ConsistencyRules, OrderedBySeverityThenCategoryThenId)
{
  const auto findings = checkWorkspace(workspaceWith(Json::parse(R"({"company": {"email": "", "name": ""},
      "customers": [{"id": "c1", "name": "Acme", "address": "", "email": "bad", "number": "K1"}],
      "projects": [{"id": "p1", "name": "Web", "customerId": "c1", "hourlyRate": 80}, {"id": "p2", "name": "App"}],
      "entries": [{"id": "e1", "projectId": "p1", "startTime": 1772438400000, "durationMs": 0, "note": "x"}]})")),
                                       WorkspaceType::self_managed, OverlapScope::all);
  std::vector<std::string> ids;
  for (const auto& finding : findings)
    ids.push_back(finding.id);
  EXPECT_EQ(ids, std::vector<std::string>({
                     "customer.invalid-email:c1",
                     "entry.zero-duration:e1",
                     "customer.missing-address:c1",
                     "project.no-customer:p2",
                     "company.missing-name:company",
                     "entry.no-activity:e1",
                     "company.missing-email:company",
                 }));
  // Dismissal is decided by a predicate on the finding id, which countFindings calls for each
  // finding.
  const std::set<std::string> dismissed{"entry.zero-duration:e1", "entry.no-activity:e1"};
  // Seven findings: 2 errors, 3 warnings and 2 tips. The two dismissed ones, one error and one
  // tip, leave the severity buckets and the total. That gives error 1, warning 3, tip 1 and total
  // 5, with dismissed counted apart as 2.
  EXPECT_EQ(countFindings(findings, [&](const std::string& id) { return dismissed.contains(id); }),
            (FindingCounts{.error = 1, .warning = 3, .tip = 1, .total = 5, .dismissed = 2}));
}

// One overlap scenario with its scope and the overlap ids it must produce.
struct OverlapCase {
  const char* what;
  std::vector<Json> entries;
  OverlapScope scope;
  // Only findings of rule entry.overlap are compared here. Each id joins the cluster's entry ids
  // in sorted order with "+".
  std::vector<std::string> ids; // the findings' ids, in order
  Time end = 0;                 // the first cluster's end, when there is one
};

// Entries are listed out of order on purpose, so results do not depend on input order. Touching
// ends, where 10:00 is both an end and a start, do not overlap. A cluster's end grows with each
// member. e1 (9:00–10:30) and e2 (10:00–11:00) end at 11:00, so e3 at 10:45 joins without touching
// e1. Zero-length entries never take part. Clusters appear in order of their start times.
TEST(ConsistencyOverlaps, ClustersPerScope)
{
  // Copies the entry and removes its activity id. The activity scope must then leave such entries
  // out of every cluster.
  const auto noActivity = [](Json entry) {
    entry.erase("activityId");
    return entry;
  };
  const OverlapCase cases[] = {
      {"touching entries do not overlap",
       {entryAt("e1", "p1", at(9), at(10)), entryAt("e2", "p1", at(10), at(11))},
       OverlapScope::all,
       {}},
      {"half an hour overlaps",
       {entryAt("e2", "p1", at(10), at(11)), entryAt("e1", "p1", at(9), at(10, 30))},
       OverlapScope::all,
       {"entry.overlap:e1+e2"},
       at(11)},
      {"a third joins by the grown end",
       {entryAt("e3", "p1", at(10, 45), at(12)), entryAt("e1", "p1", at(9), at(10, 30)),
        entryAt("e2", "p1", at(10), at(11))},
       OverlapScope::all,
       {"entry.overlap:e1+e2+e3"},
       at(12)},
      {"across projects with scope project",
       {entryAt("e1", "p1", at(9), at(10, 30)), entryAt("e2", "p2", at(10), at(11))},
       OverlapScope::project,
       {}},
      {"across projects with scope all",
       {entryAt("e1", "p1", at(9), at(10, 30)), entryAt("e2", "p2", at(10), at(11))},
       OverlapScope::all,
       {"entry.overlap:e1+e2"},
       at(11)},
      {"entries without activity are left out with scope activity",
       {entryAt("e1", "p1", at(9), at(10, 30)), noActivity(entryAt("e2", "p1", at(10), at(11))),
        noActivity(entryAt("e3", "p1", at(10), at(11)))},
       OverlapScope::activity,
       {}},
      {"one activity overlapping itself",
       {entryAt("e1", "p1", at(9), at(10, 30)), entryAt("e2", "p1", at(10), at(11))},
       OverlapScope::activity,
       {"entry.overlap:e1+e2"},
       at(11)},
      {"zero durations take no part",
       {entryAt("e1", "p1", at(9), at(10)), entryAt("e2", "p1", at(9, 30), at(9, 30))},
       OverlapScope::all,
       {}},
      {"two clusters in order of start",
       {entryAt("e4", "p1", at(14), at(15)), entryAt("e3", "p1", at(14, 30), at(16)),
        entryAt("e1", "p1", at(9), at(10)), entryAt("e2", "p1", at(9, 30), at(10, 30))},
       OverlapScope::all,
       {"entry.overlap:e1+e2", "entry.overlap:e3+e4"},
       at(10, 30)},
  };
  // Every case runs in a self-managed workspace, so only the scope and the entries change between
  // rows.
  for (const auto& row : cases) {
    const auto findings =
        checkWorkspace(workspaceWith({{"entries", row.entries}}), WorkspaceType::self_managed, row.scope);
    std::vector<std::string> ids;
    for (const auto& finding : findings)
      if (finding.rule == "entry.overlap")
        ids.push_back(finding.id);
    EXPECT_EQ(ids, row.ids) << row.what;
    // The end and scope are checked on the first cluster only, and only when a cluster is
    // expected.
    if (!row.ids.empty()) {
      const auto* first = findingOf(findings, row.ids[0]);
      EXPECT_EQ(first->context["end"], row.end) << row.what;
      // The context stores the scope by its text name, so it is compared with name(row.scope).
      EXPECT_EQ(first->context["scope"], name(row.scope)) << row.what;
    }
  }
}

// e3 (10:15–10:20) lies inside e1 and e2 is in another project. Under scope all the three still
// form one cluster. Its label joins the project names "Web / App", its start is the earliest start
// (9:00) and its end the latest end (11:00). Its entryIds are sorted whatever order the list holds
// them in.
TEST(ConsistencyOverlaps, ACarriesItsEntriesProjectsAndTheSameIdAcrossRuns)
{
  const auto state = workspaceWith(
      {{"entries", Json::array({entryAt("e2", "p2", at(10), at(11)), entryAt("e1", "p1", at(9), at(10, 30)),
                                entryAt("e3", "p1", at(10, 15), at(10, 20))})}});
  const auto first = checkWorkspace(state, WorkspaceType::self_managed, OverlapScope::all);
  const Finding* overlap = findingOf(first, "entry.overlap:e1+e2+e3");
  ASSERT_NE(overlap, nullptr);
  EXPECT_EQ(overlap->label, "Web / App");
  EXPECT_EQ(overlap->entityType, EntityType::overlap);
  EXPECT_EQ(overlap->context, (Json{{"count", 3},
                                    {"entryIds", Json::array({"e1", "e2", "e3"})},
                                    {"start", at(9)},
                                    {"end", at(11)},
                                    {"scope", "all"}}));
  // The same problem found again has the same id, whatever order the list holds the entries in.
  auto reordered = workspaceWith({{"entries", Json::array({entryAt("e3", "p1", at(10, 15), at(10, 20)),
                                                           entryAt("e1", "p1", at(9), at(10, 30)),
                                                           entryAt("e2", "p2", at(10), at(11))})}});
  // The whole finding vectors compare equal, so each id, label and context stays the same between
  // the two orders.
  EXPECT_EQ(checkWorkspace(reordered, WorkspaceType::self_managed, OverlapScope::all), first);
}

} // namespace
} // namespace tallyhour::consistency_check
