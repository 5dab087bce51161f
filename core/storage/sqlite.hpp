#pragma once

#include "core/base/error.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tallyhour::sqlite {

class Statement;

// One SQLite connection. A connection belongs to one thread at a time; the storage gives each of
// its threads a connection of its own.
class Connection {
public:
  // Opens (creating if needed) the database file. `busyTimeoutMs` is how long a statement waits for
  // a lock another connection or process holds before it fails.
  [[nodiscard]] static Result<Connection> open(const std::filesystem::path& path, int busyTimeoutMs);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  [[nodiscard]] Result<void> exec(std::string_view sql);
  [[nodiscard]] Result<Statement> prepare(std::string_view sql);
  // Prepares `sql` with `args` bound to ?1, ?2, … (texts are not copied: they must outlive the
  // statement).
  template <class... Args> [[nodiscard]] Result<Statement> query(std::string_view sql, const Args&... args);
  // The same, run to the end for a statement that returns no rows.
  template <class... Args> [[nodiscard]] Result<void> run(std::string_view sql, const Args&... args);
  // A single integer from a query such as `PRAGMA user_version`.
  [[nodiscard]] Result<std::int64_t> queryInteger(std::string_view sql);
  // Rewrites the file without free pages and empties the write-ahead log, so that deleted or
  // replaced text leaves no copy on disk. `database-busy` when another connection is reading and the
  // log could not be emptied.
  [[nodiscard]] Result<void> compact();

  // An error naming what failed, with SQLite's own explanation.
  Error error(std::string_view code, std::string_view what) const;

private:
  explicit Connection(sqlite3* handle) : handle_(handle) {}
  sqlite3* handle_ = nullptr;
};

class Statement {
public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Texts are not copied: they must stay alive and unchanged until the statement is reset or gone.
  // (A state is tens of megabytes; a copy would cost as much as the write.)
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t number);
  Statement& bindNull(int index);

  // Runs to the next row: true when there is one, false when done.
  [[nodiscard]] Result<bool> step();
  // Runs a statement that returns no rows.
  [[nodiscard]] Result<void> run();
  void reset();

  bool isNull(int column) const;
  std::int64_t integer(int column) const;
  std::string_view text(int column) const;

private:
  friend class Connection;
  Statement(sqlite3* connection, sqlite3_stmt* handle) : connection_(connection), handle_(handle) {}
  sqlite3* connection_ = nullptr;
  sqlite3_stmt* handle_ = nullptr;
};

// BEGIN IMMEDIATE … COMMIT. Takes the write lock at the start, so the reads inside see what the
// write will replace; rolls back unless committed.
class Transaction {
public:
  [[nodiscard]] static Result<Transaction> begin(Connection& connection);
  Transaction(Transaction&& other) noexcept;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  [[nodiscard]] Result<void> commit();

private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;
  bool open_ = true;
};

template <class... Args>
[[nodiscard]] Result<Statement> Connection::query(std::string_view sql, const Args&... args)
{
  auto statement = prepare(sql);
  if (statement) {
    int index = 0;
    (statement->bind(++index, args), ...);
  }
  return statement;
}

template <class... Args> [[nodiscard]] Result<void> Connection::run(std::string_view sql, const Args&... args)
{
  auto statement = query(sql, args...);
  if (!statement)
    return std::unexpected(statement.error());
  return statement->run();
}

} // namespace tallyhour::sqlite
