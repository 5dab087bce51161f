/*
 * Fixture that sets up the git activity plugin in a registry over a store with a customer, an
 * active project p1 with one activity, an archived project p2, and the clock fixed to a morning in
 * the test week. The host's readGitLog queues a closure instead of reading. When finishReads runs
 * the queue in order, each closure decodes the request, reads the real repository's log and hands
 * the result or the error code to the plugin's callback. Notices are recorded as "kind: message",
 * and the options of the latest notice are kept for undo tokens. Helpers add repository records,
 * make commits at local times, and read drafts straight from the store state.
 */
#pragma once

// The git activity plugin in a registry over a real store, reading real repositories with the git
// reader. Reads wait in a queue until the test runs them, so a test decides what happens to the
// workspace while git runs.

#include "plugins/git-activity/git_activity_plugin.hpp"
#include "plugins/git-activity/git_reads.hpp"
#include "plugins/git-activity/git_review.hpp"

#include "connectors/git/repository.hpp"
#include "core/plugins/registry.hpp"
#include "git_fixture.hpp"
#include "store_fixture.hpp"
#include "test_environment.hpp"

#include <deque>

namespace tallyhour::git_activity {

class GitPluginFixture : public testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    // The clock is set before loading and before the registry is built, so everything that depends
    // on time sees the fixed instant.
    clock.set(localTime("2026-03-16 08:00"));
    load(R"({"company": {"name": "Studio", "address": "Main St 1", "email": "hi@studio.test", "iban": "DE00"},
             "customers": [{"id": "c1", "name": "Acme", "address": "Road 1", "email": "a@acme.test"}],
             "projects": [{"id": "p1", "name": "Web", "customerId": "c1", "hourlyRate": 80},
                          {"id": "p2", "name": "Old", "archived": true}],
             "activities": [{"id": "a1", "projectId": "p1", "name": "Review"}]})");
    PluginHost host;
    host.showNotice = [this](std::string_view message, std::string_view kind, const Json& options) {
      notices.push_back(std::string(kind) + ": " + std::string(message));
      // Overwritten on every notice, so it only holds the options of the most recent one.
      lastOptions = options;
    };
    host.services.readGitLog = [this](Json request, std::function<void(Result<Json>)> done) {
      reads.push_back([request = std::move(request), done = std::move(done)] {
        const auto decoded = connectors::git::decodeLogRequest(request, "request");
        auto log = connectors::git::gitActivityLog(*decoded);
        // On failure only the error code is passed on, so the plugin's callback never sees the git
        // message.
        done(log ? Result<Json>(connectors::git::toJson(*log)) : fail(log.error().code));
      });
    };
    std::vector<PluginManifest> plugins;
    plugins.push_back(gitActivityPlugin());
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, std::move(host)},
        std::move(plugins));
    ASSERT_TRUE(store->setPluginEnabled(pluginId, true));
    api = *registry->getPluginApi(pluginId);
  }

  // Expects "YYYY-MM-DD HH:MM": characters 11–12 are the hour and 14–15 the minute; seconds are
  // not read.
  static Time localTime(const std::string& text)
  {
    const auto date = parseLocalDate(text.substr(0, 10));
    return localInstant(*date, std::stoi(text.substr(11, 2)), std::stoi(text.substr(14, 2)));
  }

  // A commit at a local time of the week of 16 March 2026 (+01:00, as the fixture writes it).
  static test::FixtureCommit commitAt(const std::string& time, std::string subject,
                                      std::string email = "me@example.org")
  {
    // The commit time is given in seconds, while localTime answers milliseconds.
    return {std::move(email), localTime(time) / 1000, std::move(subject)};
  }

  // The extra fields are merged over the defaults, so a test can change projectId or add a name;
  // the id is returned so calls can be nested.
  std::string addRepository(const std::filesystem::path& path, std::string id, Json extra = Json::object())
  {
    Json record = {{"id", id}, {"path", path.string()}, {"projectId", "p1"}};
    record.update(extra);
    EXPECT_TRUE(api->putPluginRecord(repositoriesCollection, record));
    return id;
  }

  // Runs the waiting reads, one repository after the other, until none is left.
  void finishReads()
  {
    // A read that queues another read is also run, because the loop checks the queue again after
    // each one.
    while (!reads.empty()) {
      auto read = std::move(reads.front());
      reads.pop_front();
      read();
    }
  }

  // Covers the whole test week, from its first midnight up to the next week's first midnight.
  TimeSpan week() const { return {localTime("2026-03-16 00:00"), localTime("2026-03-23 00:00")}; }

  // Asks the plugin's calendar mode for its items, passing the range in milliseconds as start and
  // end.
  Json items(TimeSpan range)
  {
    return registry->callCalendarMode("tallyhour.git-activity:git", "items",
                                      Json{{"start", range.start}, {"end", range.end}});
  }

  // Drafts come from the workspace state, so they show what the plugin stored, not what it holds
  // in memory.
  std::vector<GitDraft> drafts() { return readDrafts(store->state()); }

  std::vector<std::string> draftIds()
  {
    std::vector<std::string> ids;
    for (const auto& draft : drafts())
      ids.push_back(draft.id);
    return ids;
  }

  testing::TempDir folder;
  std::unique_ptr<PluginRegistry> registry;
  PluginApi* api = nullptr;
  std::deque<std::function<void()>> reads;
  std::vector<std::string> notices;
  Json lastOptions;
};

} // namespace tallyhour::git_activity
