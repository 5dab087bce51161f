#include "core/storage/sqlite.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyhour::sqlite {

namespace {

// The file and its companions (the write-ahead log and its index) readable by the user only. SQLite
// gives new companions the mode of the database file, which is created here before SQLite opens it.
[[nodiscard]] Result<void> makePrivate(const std::filesystem::path& path)
{
  const int created = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (created < 0)
    return fail("database-open-failed",
                "The database " + path.string() + " could not be opened: " + std::strerror(errno));
  const bool privateNow = ::fchmod(created, 0600) == 0;
  ::close(created);
  if (!privateNow)
    return fail("database-open-failed", "The database " + path.string() + " could not be made private");
  for (const char* suffix : {"-wal", "-shm"}) {
    // Missing companions are made later with the database file's mode.
    const std::string companion = path.string() + suffix;
    if (::chmod(companion.c_str(), 0600) != 0 && errno != ENOENT)
      return fail("database-open-failed", "The database file " + companion + " could not be made private");
  }
  return {};
}

// A database file is outside input: whoever can write it may have put triggers or views in it that
// run their own SQL whenever ours touches a table. Defensive mode keeps SQL from corrupting the file
// on purpose, schema functions are not trusted, and a file with triggers or views is refused.
[[nodiscard]] Result<void> harden(Connection& connection, sqlite3* handle, const std::filesystem::path& path)
{
  if (sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
      sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK)
    return std::unexpected(
        connection.error("database-open-failed", "The database could not be opened defensively"));
  auto unexpected =
      connection.queryInteger("SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger', 'view')");
  if (!unexpected)
    return std::unexpected(unexpected.error());
  if (*unexpected != 0)
    return fail("database-unexpected-schema",
                "The database " + path.string() + " contains triggers or views this program never makes");
  return {};
}

} // namespace

Result<Connection> Connection::open(const std::filesystem::path& path, int busyTimeoutMs)
{
  TRY(makePrivate(path));
  sqlite3* handle = nullptr;
  const int status =
      sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Connection connection(handle);
  if (status != SQLITE_OK) {
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(status);
    return fail("database-open-failed", "The database " + path.string() + " could not be opened: " + message);
  }
  sqlite3_busy_timeout(handle, busyTimeoutMs);
  sqlite3_extended_result_codes(handle, 1);
  TRY(harden(connection, handle, path));
  return connection;
}

Connection::Connection(Connection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept
{
  if (this != &other) {
    sqlite3_close_v2(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Connection::~Connection()
{
  // close_v2 defers the close until every statement is finalised, so the order of destruction of a
  // connection and its statements does not matter.
  sqlite3_close_v2(handle_);
}

Error Connection::error(std::string_view code, std::string_view what) const
{
  return Error{std::string(code), std::string(what) + ": " + sqlite3_errmsg(handle_), {}};
}

Result<void> Connection::exec(std::string_view sql)
{
  const std::string text(sql);
  if (sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return std::unexpected(error("database-request-failed", "A database request failed"));
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql)
{
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
    return std::unexpected(error("database-request-failed", "A database request could not be prepared"));
  return Statement(handle_, statement);
}

Result<std::int64_t> Connection::queryInteger(std::string_view sql)
{
  auto statement = TRY(prepare(sql));
  const auto row = TRY(statement.step());
  return row ? statement.integer(0) : 0;
}

Result<void> Connection::compact()
{
  if (auto done = exec("VACUUM"); !done)
    return done;
  // The first column of the checkpoint's answer is 1 when readers kept it from finishing.
  auto busy = queryInteger("PRAGMA wal_checkpoint(TRUNCATE)");
  if (!busy)
    return std::unexpected(busy.error());
  if (*busy != 0)
    return fail("database-busy", "The write-ahead log could not be emptied while another connection reads");
  return {};
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), handle_(std::exchange(other.handle_, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
  if (this != &other) {
    sqlite3_finalize(handle_);
    connection_ = other.connection_;
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Statement::~Statement()
{
  sqlite3_finalize(handle_);
}

Statement& Statement::bind(int index, std::string_view text)
{
  // A non-null pointer even for an empty text: a null one would bind NULL instead of ''.
  sqlite3_bind_text64(handle_, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC,
                      SQLITE_UTF8);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t number)
{
  sqlite3_bind_int64(handle_, index, number);
  return *this;
}

Statement& Statement::bindNull(int index)
{
  sqlite3_bind_null(handle_, index);
  return *this;
}

Result<bool> Statement::step()
{
  const int status = sqlite3_step(handle_);
  if (status == SQLITE_ROW)
    return true;
  if (status == SQLITE_DONE)
    return false;
  return fail("database-request-failed",
              std::string("A database request failed: ") + sqlite3_errmsg(connection_));
}

Result<void> Statement::run()
{
  const auto row = step();
  reset();
  if (!row)
    return std::unexpected(row.error());
  return {};
}

void Statement::reset()
{
  sqlite3_reset(handle_);
  sqlite3_clear_bindings(handle_);
}

bool Statement::isNull(int column) const
{
  return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const
{
  return sqlite3_column_int64(handle_, column);
}

std::string_view Statement::text(int column) const
{
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
  const int size = sqlite3_column_bytes(handle_, column);
  return data ? std::string_view(data, static_cast<std::size_t>(size)) : std::string_view();
}

Result<Transaction> Transaction::begin(Connection& connection)
{
  if (auto started = connection.exec("BEGIN IMMEDIATE"); !started) {
    Error error = started.error();
    error.message = "A database transaction could not be started: " + error.message;
    return std::unexpected(error);
  }
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(other.connection_), open_(std::exchange(other.open_, false))
{
}

Transaction::~Transaction()
{
  if (open_)
    (void)connection_->exec("ROLLBACK");
}

Result<void> Transaction::commit()
{
  auto committed = connection_->exec("COMMIT");
  if (!committed) {
    // A failed COMMIT can leave the transaction open (SQLITE_BUSY); the destructor rolls it back.
    Error error = committed.error();
    error.message = "A database transaction failed: " + error.message;
    return std::unexpected(error);
  }
  open_ = false;
  return {};
}

} // namespace tallyhour::sqlite
