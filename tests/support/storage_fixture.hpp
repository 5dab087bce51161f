#pragma once

#include "core/storage/settings_store.hpp"
#include "core/storage/storage.hpp"
#include "core/storage/workspace_database.hpp"

#include "fixed_clock.hpp"
#include "task_queue.hpp"
#include "test_environment.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tallyhour::testing {

// A data folder in a fresh temporary folder, and what it takes to run storage and a store on it.
class StorageFixture : public ::testing::Test {
protected:
  StorageContext context(std::size_t quota = KeyValueStore::defaultQuota)
  {
    return StorageContext{
        folder(), clock, i18n, codec, [this](std::function<void()> task) { loop.post(std::move(task)); },
        quota};
  }

  // Writes a settings-store value the way an older version or another process would.
  void putSetting(std::string_view key, std::string_view value)
  {
    auto settings = SettingsStore::open(folder() / "settings.sqlite3");
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    ASSERT_TRUE(settings->set(key, value).has_value());
  }

  std::optional<std::string> setting(std::string_view key)
  {
    auto settings = SettingsStore::open(folder() / "settings.sqlite3");
    EXPECT_TRUE(settings.has_value());
    return settings ? settings->get(key).value_or(std::nullopt) : std::nullopt;
  }

  WorkspaceDatabase database()
  {
    auto opened = WorkspaceDatabase::open(folder() / "tallyhour.sqlite3");
    if (!opened)
      throw std::runtime_error(opened.error().message);
    return std::move(*opened);
  }

  std::unique_ptr<WorkspaceStore> makeStore(WorkspaceState state)
  {
    return std::make_unique<WorkspaceStore>(
        std::move(state), WorkspaceStore::Services{clock, ids, i18n, WorkspaceType::self_managed});
  }

  const std::filesystem::path& folder() const { return dir_->path(); }
  // Starts over with an empty data folder (for tables of cases).
  void replaceFolder() { dir_ = std::make_unique<TempDir>(); }

  FixedClock clock;
  IdGenerator ids{clock};
  I18n i18n{Language::en};
  PlainCodec codec;
  TaskQueue loop;

private:
  std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
};

// A workspace document with one project of the given name.
inline std::string stateWithProject(const std::string& name)
{
  return R"({"projects":[{"id":"p1","name":")" + name + R"("}]})";
}

} // namespace tallyhour::testing
