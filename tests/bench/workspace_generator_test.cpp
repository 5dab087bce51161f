#include "bench/workspace_generator.hpp"

#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"

#include "fixed_clock.hpp"

#include <gtest/gtest.h>

namespace tallyhour::bench {
namespace {

// The benchmarks measure loads and saves of generated documents; a document the app would read
// differently from what it says measures something else than a real workspace.
TEST(WorkspaceGeneratorTest, DocumentsLoadWholeAndAreWhatTheAppWouldStore)
{
  struct Case {
    const char* what;
    WorkspaceShape shape;
  };
  const Case cases[] = {
      {"small but complete",
       {.entries = 3'000, .projects = 40, .customers = 10, .invoices = 30, .activities = 60}},
      {"no customers", {.entries = 500, .projects = 10, .customers = 0, .invoices = 10, .activities = 20}},
      {"no entries", {.entries = 0, .projects = 10, .customers = 5, .invoices = 10}},
      {"no projects", {.entries = 100, .projects = 0, .customers = 5, .invoices = 10}},
  };
  const testing::FixedClock clock;
  const I18n i18n{Language::en};
  for (const auto& [what, shape] : cases) {
    SCOPED_TRACE(what);
    const std::string text = generateWorkspaceJson(shape);
    auto loaded = normaliseWorkspaceText(text, {clock, i18n});
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->dropped.total(), 0);
    EXPECT_EQ(loaded->state.projects.size(), static_cast<std::size_t>(shape.projects));
    EXPECT_EQ(loaded->state.customers.size(), static_cast<std::size_t>(shape.customers));
    EXPECT_EQ(loaded->state.entries.size(), static_cast<std::size_t>(shape.projects > 0 ? shape.entries : 0));
    // Saving what was loaded gives the document back to the byte: nothing was repaired on the way.
    EXPECT_EQ(serialiseWorkspace(loaded->state), text);
  }
}

TEST(WorkspaceGeneratorTest, TheSeedAloneDecidesTheDocument)
{
  WorkspaceShape shape{.entries = 2'000, .projects = 30, .customers = 10, .invoices = 20, .activities = 40};
  const std::string first = generateWorkspaceJson(shape);
  EXPECT_EQ(generateWorkspaceJson(shape), first);
  shape.seed += 1;
  EXPECT_NE(generateWorkspaceJson(shape), first);
}

} // namespace
} // namespace tallyhour::bench
