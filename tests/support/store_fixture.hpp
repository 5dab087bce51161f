#pragma once

#include "core/model/normalise.hpp"
#include "core/store/store.hpp"

#include "fixed_clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace tallyhour::testing {

// Ids that tell which record was made in which order: `project-1`, `activity-2`, …
class CountingIds final : public IdGenerator {
public:
  explicit CountingIds(const Clock& clock) : IdGenerator(clock) {}
  std::string next(std::string_view prefix) override
  {
    return std::string(prefix) + "-" + std::to_string(++count_);
  }

private:
  int count_ = 0;
};

// A store over a workspace loaded from JSON text, in English, recording every change it publishes.
class StoreFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }

  WorkspaceStore& load(const std::string& text, WorkspaceType type = WorkspaceType::self_managed)
  {
    auto loaded = normaliseWorkspaceText(text, {clock, i18n});
    EXPECT_TRUE(loaded.has_value()) << text;
    store = std::make_unique<WorkspaceStore>(loaded ? loaded->state : WorkspaceState{},
                                             WorkspaceStore::Services{clock, ids, i18n, type});
    store->setChangeListener([this](const StateChange& change) { changes.push_back(change); });
    return *store;
  }

  // Runs an operation that must be refused and checks that it changed nothing.
  template <class Operation> Error expectRefused(Operation operation)
  {
    const WorkspaceState before = store->state();
    const auto changesBefore = changes.size();
    auto result = operation();
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(changes.size(), changesBefore);
    return result.has_value() ? Error{} : result.error();
  }

  FixedClock clock;
  CountingIds ids{clock};
  I18n i18n{Language::en};
  std::unique_ptr<WorkspaceStore> store;
  std::vector<StateChange> changes;
};

} // namespace tallyhour::testing
