#pragma once

#include "core/model/normalise.hpp"
#include "plugins/consistency-check/workspace_check.hpp"

#include "fixed_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// Small workspaces for the data check's tests: a complete one that the check finds nothing in, and
// that one with a few members changed.
namespace tallyhour::consistency_check::testing {

inline Json completeWorkspace()
{
  return Json::parse(R"({
    "activityScope": "project",
    "company": {"name": "Studio", "address": "Main St 1", "email": "hi@studio.test", "iban": "DE00 1234",
                "vatId": "DE123"},
    "customers": [{"id": "c1", "name": "Acme", "address": "Road 1", "email": "ap@acme.test", "number": "K1"}],
    "projects": [{"id": "p1", "name": "Web", "customerId": "c1", "hourlyRate": 80},
                 {"id": "p2", "name": "App", "customerId": "c1", "hourlyRate": 90}],
    "activities": [{"id": "a1", "projectId": "p1", "name": "Design"}, {"id": "a2", "projectId": "p2", "name": "Build"}],
    "entries": [],
    "invoices": []
  })");
}

// The complete workspace with `patch` merged in (a list in the patch replaces the whole list), loaded
// as the store would load it.
inline WorkspaceState workspaceWith(const Json& patch)
{
  static const tallyhour::testing::FixedClock clock;
  static const I18n i18n{Language::en};
  Json document = completeWorkspace();
  document.merge_patch(patch);
  auto loaded = normaliseWorkspaceText(document.dump(), {clock, i18n});
  EXPECT_TRUE(loaded.has_value()) << document.dump();
  return loaded ? loaded->state : WorkspaceState{};
}

inline const Finding* findingOf(const std::vector<Finding>& findings, std::string_view id)
{
  const auto found = std::ranges::find(findings, id, &Finding::id);
  return found == findings.end() ? nullptr : &*found;
}

// 2026-03-02 (a Monday) at that local hour and minute, in the tests' time zone.
inline Time at(int hour, int minute = 0)
{
  return 1'772'406'000'000 + (static_cast<Time>(hour) * 60 + minute) * 60'000;
}

inline Json entryAt(std::string_view id, std::string_view project, Time start, Time end)
{
  return Json{{"id", id},           {"projectId", project},
              {"startTime", start}, {"durationMs", end - start},
              {"note", "work"},     {"activityId", project == "p1" ? "a1" : "a2"}};
}

} // namespace tallyhour::consistency_check::testing
