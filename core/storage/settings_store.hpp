#pragma once

#include "core/base/error.hpp"
#include "core/storage/sqlite.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// A key-value store of strings with a size quota: preferences that must be readable before the
// workspace database is open, and the home of all data in degraded mode. Sizes count the UTF-8
// bytes of keys and values; a write that would pass the quota is refused with `storage-full` and
// changes nothing, so "the store refuses when full" holds whatever the disk has left.
class KeyValueStore {
public:
  static constexpr std::size_t defaultQuota = 10 * 1024 * 1024;

  virtual ~KeyValueStore() = default;
  [[nodiscard]] virtual Result<std::optional<std::string>> get(std::string_view key) = 0;
  [[nodiscard]] virtual Result<void> set(std::string_view key, std::string_view value) = 0;
  [[nodiscard]] virtual Result<void> remove(std::string_view key) = 0;
  // The keys that start with `prefix`, sorted.
  [[nodiscard]] virtual Result<std::vector<std::string>> keys(std::string_view prefix) = 0;
};

// The persistent part: one SQLite file in the data folder, shared by every process that uses the
// folder.
class SettingsStore final : public KeyValueStore {
public:
  [[nodiscard]] static Result<SettingsStore> open(const std::filesystem::path& file,
                                                  std::size_t quota = defaultQuota);

  [[nodiscard]] Result<std::optional<std::string>> get(std::string_view key) override;
  [[nodiscard]] Result<void> set(std::string_view key, std::string_view value) override;
  [[nodiscard]] Result<void> remove(std::string_view key) override;
  [[nodiscard]] Result<std::vector<std::string>> keys(std::string_view prefix) override;

  // Whether another connection (another process) committed a change since the last call.
  [[nodiscard]] Result<bool> changedElsewhere();
  // See sqlite::Connection::compact().
  [[nodiscard]] Result<void> compact() { return db_.compact(); }

private:
  SettingsStore(sqlite::Connection connection, std::size_t quota, std::int64_t dataVersion)
      : db_(std::move(connection)), quota_(quota), dataVersion_(dataVersion)
  {
  }

  sqlite::Connection db_;
  std::size_t quota_;
  std::int64_t dataVersion_;
};

// The session part: lives in memory and is gone when the application closes.
class SessionStore final : public KeyValueStore {
public:
  explicit SessionStore(std::size_t quota = defaultQuota) : quota_(quota) {}

  [[nodiscard]] Result<std::optional<std::string>> get(std::string_view key) override;
  [[nodiscard]] Result<void> set(std::string_view key, std::string_view value) override;
  [[nodiscard]] Result<void> remove(std::string_view key) override;
  [[nodiscard]] Result<std::vector<std::string>> keys(std::string_view prefix) override;

private:
  std::map<std::string, std::string, std::less<>> values_;
  std::size_t used_ = 0;
  std::size_t quota_;
};

// The refusal of a full store.
Error storageFullError();

} // namespace tallyhour
