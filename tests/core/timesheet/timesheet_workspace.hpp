#pragma once

#include <string>

namespace tallyhour::testing {

// A workspace for the timesheet tests (times in Europe/Berlin; "now" is Sunday 2026-03-15 12:00):
//   w1  Web (ACME, 80/h)   Design (100/h)   2026-03-02 09:00  1.5 h  "Layout =SUM"
//   w2  Web                Meeting (global) 2026-03-10 14:00  1 h    "Call with Müller", invoiced RE-0001
//   a1  App (Beta, 100/h)  Dev              2026-03-12 10:00  2 h    "Bug fix; "quoted"", not billable
//   a2  App                –                2026-02-27 10:00  1 h
//   s1  Solo (no customer) Old (archived)   2026-03-14 23:30  1 h    "Review" (runs past midnight)
inline std::string timesheetWorkspace(const std::string& extra = "")
{
  std::string text = R"({
    "activityScope": "mixed",
    "customers": [{"id": "beta", "name": "Beta GmbH"}, {"id": "acme", "name": "ACME"}],
    "projects": [
      {"id": "web", "name": "Web", "hourlyRate": 80, "customerId": "acme"},
      {"id": "app", "name": "App", "hourlyRate": 100, "customerId": "beta"},
      {"id": "solo", "name": "Solo"}],
    "activities": [
      {"id": "design", "projectId": "web", "name": "Design", "hourlyRate": 100},
      {"id": "dev", "projectId": "app", "name": "Dev"},
      {"id": "meet", "name": "Meeting"},
      {"id": "old", "name": "Old", "archived": true}],
    "invoices": [{"id": "i1", "number": "RE-0001"}],
    "entries": [
      {"id": "w1", "projectId": "web", "activityId": "design", "startTime": 1772438400000, "durationMs": 5400000,
       "note": "Layout =SUM"},
      {"id": "w2", "projectId": "web", "activityId": "meet", "startTime": 1773147600000, "durationMs": 3600000,
       "note": "Call with Müller", "invoiced": true, "invoiceId": "i1"},
      {"id": "a1", "projectId": "app", "activityId": "dev", "startTime": 1773306000000, "durationMs": 7200000,
       "note": "Bug fix; \"quoted\"", "billable": false},
      {"id": "a2", "projectId": "app", "startTime": 1772182800000, "durationMs": 3600000},
      {"id": "s1", "projectId": "solo", "activityId": "old", "startTime": 1773527400000, "durationMs": 3600000,
       "note": "Review"}]
  })";
  if (extra.empty())
    return text;
  return text.substr(0, text.rfind('}')) + ", " + extra + "}";
}

// Sunday 2026-03-15 12:00 in Berlin.
inline constexpr long long timesheetNow = 1773572400000;

} // namespace tallyhour::testing
