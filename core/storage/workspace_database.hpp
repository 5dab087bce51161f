#pragma once

#include "core/base/error.hpp"
#include "core/storage/sqlite.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// One record of the `state` table: a workspace's state (or its encrypted envelope) as JSON text.
struct StoredState {
  std::int64_t revision = 0;
  std::string data;
  std::int64_t updatedAt = 0;
};

// A row of the `files` table without its text.
struct StoredFileInfo {
  std::string id;
  std::int64_t size = 0;
  std::int64_t updatedAt = 0;
};

// The tables a record can be set aside in.
enum class RecordTable { state, meta };

// The workspace database: one SQLite file with the tables `state` (one record per workspace),
// `meta` (the workspace registry and the marker of the one-time import) and `files` (plugin
// files). Every connection of every process uses WAL with synchronous=FULL, so a change that has
// been reported written survives a crash. A connection belongs to one thread.
class WorkspaceDatabase {
public:
  static constexpr std::int64_t schemaVersion = 2;
  static constexpr const char* importMarkerId = "local-storage-import-v1";
  static constexpr const char* registryId = "workspaces";

  // Opens the file, creating or upgrading the tables. A file whose schema is newer than this
  // build's is refused with `database-newer-version` and left untouched.
  [[nodiscard]] static Result<WorkspaceDatabase> open(const std::filesystem::path& file);

  // ---- state
  [[nodiscard]] Result<std::optional<StoredState>> readState(std::string_view recordId);
  [[nodiscard]] Result<std::optional<std::int64_t>> stateRevision(std::string_view recordId);
  // Writes `data` in one transaction as the revision max(stored + 1, known + 1) and returns it.
  [[nodiscard]] Result<std::int64_t> writeState(std::string_view recordId, std::string_view data,
                                                std::int64_t knownRevision, std::int64_t now);
  enum class ImportMarker { no, write };
  // Writes a workspace's first record as revision 1 (and, when asked, the import marker in the same
  // transaction) unless the record exists by then, e.g. because another process was quicker:
  // false in that case, and nothing is written.
  [[nodiscard]] Result<bool> createState(std::string_view recordId, std::string_view data, std::int64_t now,
                                         ImportMarker marker);

  // Takes back what createState wrote, with the same marker choice.
  [[nodiscard]] Result<void> removeCreatedState(std::string_view recordId, ImportMarker marker);

  // ---- meta
  [[nodiscard]] Result<bool> hasMeta(std::string_view id);
  // The `data` member of a meta record, or nothing when the record or its data is missing.
  [[nodiscard]] Result<std::optional<std::string>> readMetaData(std::string_view id);
  // Sets the `data` and `updatedAt` of a meta record, creating the record if needed.
  [[nodiscard]] Result<void> writeMetaData(std::string_view id, std::string_view data, std::int64_t now);

  // Moves a record to the id `asideId` of the same table (an unreadable record the user chose to
  // put away).
  [[nodiscard]] Result<void> setAside(RecordTable table, std::string_view id, std::string_view asideId);

  // ---- files
  [[nodiscard]] Result<void> writeFile(std::string_view id, std::string_view text, std::int64_t now);
  [[nodiscard]] Result<std::optional<std::string>> readFile(std::string_view id);
  // The files whose id starts with `prefix`, sorted by id.
  [[nodiscard]] Result<std::vector<StoredFileInfo>> listFiles(std::string_view prefix);
  [[nodiscard]] Result<void> deleteFile(std::string_view id);
  [[nodiscard]] Result<void> deleteFiles(std::string_view prefix);

  // Empties all three tables in one transaction.
  [[nodiscard]] Result<void> clear();

  // Removes every record setAside() put away.
  [[nodiscard]] Result<void> removeSetAside();

  // Rewrites the file without free pages and empties the write-ahead log, so that replaced text
  // (states from before encryption was switched on) leaves no copy on disk. `database-busy` when
  // another connection is reading and the log could not be emptied.
  [[nodiscard]] Result<void> compact();

  // Whether another connection committed a change since the last call (SQLite's data_version).
  [[nodiscard]] Result<bool> changedElsewhere();

private:
  WorkspaceDatabase(sqlite::Connection connection, std::int64_t dataVersion)
      : db_(std::move(connection)), dataVersion_(dataVersion)
  {
  }

  sqlite::Connection db_;
  std::int64_t dataVersion_;
};

} // namespace tallyhour
