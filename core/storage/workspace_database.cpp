/*
 * Keeps the workspace data in one SQLite connection over three tables: state records with a
 * revision, meta records such as the registry and the import marker, and stored file texts. open
 * turns on WAL journaling and full syncs, brings the schema up to schemaVersion, and notes
 * data_version, which changedElsewhere later compares to detect commits by other connections.
 * Calls that read a row before writing it run inside a transaction, so the check and the write see
 * the same row. Unreadable records are set aside by renaming their id with a .corrupt- suffix, and
 * removeSetAside deletes them.
 */
#include "core/storage/workspace_database.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// A write of the whole state may take a while on a slow disk; readers in other processes wait for
// it rather than fail.
constexpr int workspaceBusyTimeoutMs = 10000;

// Each table keeps the members of its records as columns; `data` and `text` hold JSON or plain
// text exactly as written.
constexpr const char* schema[] = {
    "CREATE TABLE IF NOT EXISTS state (id TEXT PRIMARY KEY NOT NULL, revision INTEGER NOT NULL, "
    "data TEXT NOT NULL, updatedAt INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS meta (id TEXT PRIMARY KEY NOT NULL, data TEXT, completedAt INTEGER, "
    "updatedAt INTEGER)",
    "CREATE TABLE IF NOT EXISTS files (id TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, "
    "size INTEGER NOT NULL, updatedAt INTEGER NOT NULL)",
};

// A schema newer than this code is refused. An equal one returns without any change. A lower one,
// 0 for a new file, runs the IF NOT EXISTS statements and stores schemaVersion.
[[nodiscard]] Result<void> ensureSchema(sqlite::Connection& db)
{
  // The version check and the upgrade are one transaction, so two processes starting at once do
  // not both upgrade.
  auto transaction = TRY(sqlite::Transaction::begin(db));
  // user_version is 0 in a file that has never been given one.
  auto version = db.queryInteger("PRAGMA user_version");
  if (!version)
    return std::unexpected(version.error());
  if (*version > WorkspaceDatabase::schemaVersion)
    return fail("database-newer-version", "The workspace database was written by a newer version (schema " +
                                              std::to_string(*version) + ")");
  if (*version == WorkspaceDatabase::schemaVersion)
    return {};
  for (const char* statement : schema) {
    if (auto done = db.exec(statement); !done)
      return done;
  }
  if (auto done = db.exec("PRAGMA user_version = " + std::to_string(WorkspaceDatabase::schemaVersion)); !done)
    return done;
  return transaction.commit();
}

// Steps a prepared query once: nothing when it has no row, else what `read` takes from the row.
template <class Read>
auto firstRow(Result<sqlite::Statement> query, Read read) -> Result<std::optional<decltype(read(*query))>>
{
  // A failed prepare passes its error on. Ids are primary keys, so only the first row is read.
  if (!query)
    return std::unexpected(query.error());
  auto row = TRY(query->step());
  if (!row)
    return std::nullopt;
  return read(*query);
}

} // namespace

Result<WorkspaceDatabase> WorkspaceDatabase::open(const std::filesystem::path& file)
{
  auto db = TRY(sqlite::Connection::open(file, workspaceBusyTimeoutMs));
  // WAL lets readers in other processes go on during a write, and FULL syncs at each commit.
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"}) {
    TRY(db.exec(pragma));
  }
  TRY(ensureSchema(db));
  // The baseline for changedElsewhere.
  auto version = TRY(db.queryInteger("PRAGMA data_version"));
  return WorkspaceDatabase(std::move(db), version);
}

Result<std::optional<StoredState>> WorkspaceDatabase::readState(std::string_view recordId)
{
  return firstRow(db_.query("SELECT revision, data, updatedAt FROM state WHERE id = ?1", recordId),
                  [](const sqlite::Statement& row) {
                    return StoredState{row.integer(0), std::string(row.text(1)), row.integer(2)};
                  });
}

Result<std::optional<std::int64_t>> WorkspaceDatabase::stateRevision(std::string_view recordId)
{
  return firstRow(db_.query("SELECT revision FROM state WHERE id = ?1", recordId),
                  [](const sqlite::Statement& row) { return row.integer(0); });
}

Result<std::int64_t> WorkspaceDatabase::writeState(std::string_view recordId, std::string_view data,
                                                   std::int64_t knownRevision, std::int64_t now)
{
  auto transaction = TRY(sqlite::Transaction::begin(db_));
  auto stored = TRY(stateRevision(recordId));
  // The new revision is higher than both the stored one and the caller's. Stored 7 with known 5
  // gives 8; no record with known 9 gives 10.
  const std::int64_t revision = std::max(stored.value_or(0), knownRevision) + 1;
  if (auto done = db_.run("INSERT INTO state (id, revision, data, updatedAt) VALUES (?1, ?2, ?3, ?4) "
                          "ON CONFLICT (id) DO UPDATE SET revision = excluded.revision, "
                          "data = excluded.data, updatedAt = excluded.updatedAt",
                          recordId, revision, data, now);
      !done)
    return std::unexpected(done.error());
  TRY(transaction.commit());
  // The revision written is returned so the caller can track it.
  return revision;
}

Result<bool> WorkspaceDatabase::createState(std::string_view recordId, std::string_view data,
                                            std::int64_t now, ImportMarker marker)
{
  auto transaction = TRY(sqlite::Transaction::begin(db_));
  // An existing record is left untouched. false tells the caller that another writer created it
  // first.
  auto existing = TRY(stateRevision(recordId));
  if (existing.has_value())
    return false;
  if (auto done = db_.run("INSERT INTO state (id, revision, data, updatedAt) VALUES (?1, 1, ?2, ?3)",
                          recordId, data, now);
      !done)
    return std::unexpected(done.error());
  // The marker row has only completedAt, so readMetaData skips it (its data is NULL) while hasMeta
  // finds it.
  if (marker == ImportMarker::write) {
    // The first completion stays the recorded one.
    if (auto done = db_.run("INSERT OR IGNORE INTO meta (id, completedAt) VALUES (?1, ?2)",
                            std::string_view(importMarkerId), now);
        !done)
      return std::unexpected(done.error());
  }
  TRY(transaction.commit());
  return true;
}

Result<void> WorkspaceDatabase::removeCreatedState(std::string_view recordId, ImportMarker marker)
{
  auto transaction = TRY(sqlite::Transaction::begin(db_));
  // The record and the marker are deleted in one transaction.
  if (auto done = db_.run("DELETE FROM state WHERE id = ?1", recordId); !done)
    return done;
  if (marker == ImportMarker::write) {
    if (auto done = db_.run("DELETE FROM meta WHERE id = ?1", std::string_view(importMarkerId)); !done)
      return done;
  }
  return transaction.commit();
}

Result<bool> WorkspaceDatabase::hasMeta(std::string_view id)
{
  // Any row counts, including rows whose data is NULL.
  auto found = firstRow(db_.query("SELECT 1 FROM meta WHERE id = ?1", id),
                        [](const sqlite::Statement&) { return true; });
  if (!found)
    return std::unexpected(found.error());
  return found->has_value();
}

Result<std::optional<std::string>> WorkspaceDatabase::readMetaData(std::string_view id)
{
  // A row with NULL data reads the same as no row.
  return firstRow(db_.query("SELECT data FROM meta WHERE id = ?1 AND data IS NOT NULL", id),
                  [](const sqlite::Statement& row) { return std::string(row.text(0)); });
}

Result<void> WorkspaceDatabase::writeMetaData(std::string_view id, std::string_view data, std::int64_t now)
{
  // An update leaves completedAt as it was.
  return db_.run("INSERT INTO meta (id, data, updatedAt) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (id) DO UPDATE SET data = excluded.data, updatedAt = excluded.updatedAt",
                 id, data, now);
}

Result<void> WorkspaceDatabase::setAside(RecordTable table, std::string_view id, std::string_view asideId)
{
  // A rename: it needs no room for a copy. The table name comes from the enumeration, never from
  // outside; the ids are bound.
  const std::string name = table == RecordTable::state ? "state" : "meta";
  return db_.run("UPDATE " + name + " SET id = ?2 WHERE id = ?1", id, asideId);
}

Result<void> WorkspaceDatabase::writeFile(std::string_view id, std::string_view text, std::int64_t now)
{
  // size is the text's length in bytes, so listFiles can report sizes without reading any text.
  return db_.run("INSERT INTO files (id, text, size, updatedAt) VALUES (?1, ?2, ?3, ?4) "
                 "ON CONFLICT (id) DO UPDATE SET text = excluded.text, size = excluded.size, "
                 "updatedAt = excluded.updatedAt",
                 id, text, static_cast<std::int64_t>(text.size()), now);
}

Result<std::optional<std::string>> WorkspaceDatabase::readFile(std::string_view id)
{
  return firstRow(db_.query("SELECT text FROM files WHERE id = ?1", id),
                  [](const sqlite::Statement& row) { return std::string(row.text(0)); });
}

Result<std::vector<StoredFileInfo>> WorkspaceDatabase::listFiles(std::string_view prefix)
{
  // substr compares the prefix literally, so % or _ in it match only themselves, unlike LIKE. Rows
  // come back ordered by id.
  auto query = db_.query(
      "SELECT id, size, updatedAt FROM files WHERE substr(id, 1, length(?1)) = ?1 ORDER BY id", prefix);
  if (!query)
    return std::unexpected(query.error());
  std::vector<StoredFileInfo> files;
  // Each step adds one row, and the first step that yields no row ends the list.
  while (true) {
    auto row = TRY(query->step());
    if (!row)
      return files;
    files.push_back({std::string(query->text(0)), query->integer(1), query->integer(2)});
  }
}

Result<void> WorkspaceDatabase::deleteFile(std::string_view id)
{
  return db_.run("DELETE FROM files WHERE id = ?1", id);
}

Result<void> WorkspaceDatabase::deleteFiles(std::string_view prefix)
{
  // Uses the same literal prefix match. An empty prefix matches every id, so it deletes all files.
  return db_.run("DELETE FROM files WHERE substr(id, 1, length(?1)) = ?1", prefix);
}

Result<void> WorkspaceDatabase::clear()
{
  auto transaction = TRY(sqlite::Transaction::begin(db_));
  // All three tables are emptied in one transaction; the schema and user_version stay.
  for (const char* statement : {"DELETE FROM state", "DELETE FROM meta", "DELETE FROM files"}) {
    if (auto done = db_.exec(statement); !done)
      return done;
  }
  return transaction.commit();
}

Result<void> WorkspaceDatabase::compact()
{
  return db_.compact();
}

Result<void> WorkspaceDatabase::removeSetAside()
{
  // Matches any id that contains .corrupt-, the suffix setCorruptAside appends. The two deletes do
  // not share a transaction.
  for (const char* statement : {"DELETE FROM state WHERE instr(id, '.corrupt-') > 0",
                                "DELETE FROM meta WHERE instr(id, '.corrupt-') > 0"}) {
    if (auto done = db_.exec(statement); !done)
      return done;
  }
  return {};
}

Result<bool> WorkspaceDatabase::changedElsewhere()
{
  // data_version changes with commits made through other connections, not with this connection's
  // own. Each call takes the current value as the new baseline, so the first call after open
  // reports any change made since open.
  auto version = TRY(db_.queryInteger("PRAGMA data_version"));
  const bool changed = version != dataVersion_;
  dataVersion_ = version;
  return changed;
}

} // namespace tallyhour
