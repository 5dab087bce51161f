/*
 * Implements both key-value stores: SettingsStore over a SQLite table of key and value texts,
 * opened in write-ahead-log mode with full syncs, and SessionStore over an in-memory sorted map.
 * Both enforce the quota the same way, counting the bytes of every key and value, and refuse with
 * storageFullError before changing anything. SettingsStore also remembers SQLite's data_version,
 * so that changedElsewhere can detect commits from other connections.
 */
#include "core/storage/settings_store.hpp"

namespace tallyhour {
namespace {

constexpr int settingsBusyTimeoutMs = 5000;

// SQLite changes data_version when another connection commits, not for this connection's own
// commits.
[[nodiscard]] Result<std::int64_t> dataVersion(sqlite::Connection& db)
{
  return db.queryInteger("PRAGMA data_version");
}

} // namespace

Error storageFullError()
{
  return Error{"storage-full", "The settings store is full", {}};
}

Result<SettingsStore> SettingsStore::open(const std::filesystem::path& file, std::size_t quota)
{
  auto db = TRY(sqlite::Connection::open(file, settingsBusyTimeoutMs));
  for (const char* statement : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
                                "CREATE TABLE IF NOT EXISTS settings "
                                "(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"}) {
    TRY(db.exec(statement));
  }
  // The version read at open is the baseline for the first changedElsewhere call.
  auto version = TRY(dataVersion(db));
  return SettingsStore(std::move(db), quota, version);
}

Result<std::optional<std::string>> SettingsStore::get(std::string_view key)
{
  auto query = TRY(db_.prepare("SELECT value FROM settings WHERE key = ?1"));
  query.bind(1, key);
  auto row = TRY(query.step());
  if (!row)
    return std::nullopt;
  return std::string(query.text(0));
}

Result<void> SettingsStore::set(std::string_view key, std::string_view value)
{
  // The size check and the write are one transaction, so two processes cannot both fit their
  // value into the last free space.
  auto transaction = TRY(sqlite::Transaction::begin(db_));
  // Sums the bytes of all other rows; leaving out the key being written means a replaced value
  // counts only at its new size. The cast to BLOB makes length count bytes rather than characters.
  auto used = db_.prepare("SELECT coalesce(sum(length(CAST(key AS BLOB)) + length(CAST(value AS BLOB))), 0) "
                          "FROM settings WHERE key <> ?1");
  if (!used)
    return std::unexpected(used.error());
  used->bind(1, key);
  TRY(used->step());
  const auto others = static_cast<std::size_t>(used->integer(0));
  // With quota 100, other rows at 90 bytes, a 4-byte key and a 7-byte value, 101 is over the quota
  // and the write is refused; the transaction's destructor then rolls back.
  if (others + key.size() + value.size() > quota_)
    return std::unexpected(storageFullError());
  auto write = db_.prepare("INSERT INTO settings (key, value) VALUES (?1, ?2) "
                           "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  if (!write)
    return std::unexpected(write.error());
  write->bind(1, key).bind(2, value);
  if (auto done = write->run(); !done)
    return done;
  return transaction.commit();
}

Result<void> SettingsStore::remove(std::string_view key)
{
  auto statement = TRY(db_.prepare("DELETE FROM settings WHERE key = ?1"));
  statement.bind(1, key);
  return statement.run();
}

Result<std::vector<std::string>> SettingsStore::keys(std::string_view prefix)
{
  // substr and length compare the prefix literally, where LIKE would treat _ and % as wildcards;
  // an empty prefix matches every key.
  auto query =
      TRY(db_.prepare("SELECT key FROM settings WHERE substr(key, 1, length(?1)) = ?1 ORDER BY key"));
  query.bind(1, prefix);
  std::vector<std::string> keys;
  while (true) {
    auto row = TRY(query.step());
    if (!row)
      return keys;
    keys.emplace_back(query.text(0));
  }
}

Result<bool> SettingsStore::changedElsewhere()
{
  auto version = TRY(dataVersion(db_));
  // Storing the new version moves the baseline, so each change made elsewhere is reported by only
  // one call.
  const bool changed = version != dataVersion_;
  dataVersion_ = version;
  return changed;
}

Result<std::optional<std::string>> SessionStore::get(std::string_view key)
{
  const auto found = values_.find(key);
  if (found == values_.end())
    return std::nullopt;
  return found->second;
}

Result<void> SessionStore::set(std::string_view key, std::string_view value)
{
  const auto found = values_.find(key);
  // A replaced entry's old bytes are taken off first: with used 50, an old key and value of 10
  // bytes, and a new 3-byte key with a 12-byte value, next is 55.
  const std::size_t previous = found == values_.end() ? 0 : key.size() + found->second.size();
  const std::size_t next = used_ - previous + key.size() + value.size();
  if (next > quota_)
    return std::unexpected(storageFullError());
  values_.insert_or_assign(std::string(key), std::string(value));
  used_ = next;
  return {};
}

Result<void> SessionStore::remove(std::string_view key)
{
  if (const auto found = values_.find(key); found != values_.end()) {
    // used_ drops by exactly what set added for this entry, keeping it equal to the bytes held.
    used_ -= key.size() + found->second.size();
    values_.erase(found);
  }
  return {};
}

Result<std::vector<std::string>> SessionStore::keys(std::string_view prefix)
{
  std::vector<std::string> keys;
  // lower_bound starts at the first key not below the prefix; in the sorted map the keys starting
  // with it follow in a row, and the loop stops at the first key that does not.
  for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.starts_with(prefix); ++it)
    keys.push_back(it->first);
  return keys;
}

} // namespace tallyhour
