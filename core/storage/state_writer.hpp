#pragma once

#include "core/base/clock.hpp"
#include "core/model/model.hpp"
#include "core/model/serialise.hpp"
#include "core/storage/data_codec.hpp"
#include "core/storage/settings_store.hpp"
#include "core/storage/workspace_database.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tallyhour {

// Where a writer puts the JSON text of a workspace's state. Owns its connection, which only the
// writer thread uses, so the owner's connections never run a statement at the same time as it.
class StateSink {
public:
  struct Stored {
    std::int64_t revision = 0; // 0 where the sink keeps no revisions
    std::size_t textHash = 0;  // of the text as stored, where the sink keeps no revisions
  };

  virtual ~StateSink() = default;
  // Stores `text` as the newest state; a revision it keeps goes above `knownRevision`.
  [[nodiscard]] virtual Result<Stored> store(std::string text, std::int64_t knownRevision) = 0;
};

// A workspace's record in the workspace database, passed through the codec, as the revision
// max(stored + 1, known + 1).
class DatabaseStateSink final : public StateSink {
public:
  DatabaseStateSink(WorkspaceDatabase database, std::string recordId, const StoredDataCodec& codec,
                    const Clock& clock);
  [[nodiscard]] Result<Stored> store(std::string text, std::int64_t knownRevision) override;

private:
  WorkspaceDatabase database_;
  const std::string recordId_;
  const StoredDataCodec& codec_;
  const Clock& clock_;
};

// A workspace's key in the settings store (degraded mode): plain text without revisions; the hash
// lets the owner tell its own writes from another process's when the store reports a change.
class SettingsStateSink final : public StateSink {
public:
  SettingsStateSink(SettingsStore settings, std::string key);
  [[nodiscard]] Result<Stored> store(std::string text, std::int64_t knownRevision) override;

private:
  SettingsStore settings_;
  const std::string key_;
};

// The hash a SettingsStateSink reports for `text`.
std::size_t stateTextHash(std::string_view text);

// The scheduling priority (niceness) a StateWriter's thread runs at, at least: a save is never what
// the user waits for, an answer to the window is. Rendering a whole workspace afresh and the
// database's writing of it take long enough to hold up the window's threads on a busy machine.
inline constexpr int writerNiceness = 10;

// Writes the states of one workspace on a thread of its own, so the owner never pays for
// serialising or writing a large state. Saves coalesce: while a write runs, a newer state only
// replaces the pending one, so at most one write is in flight and the last state handed over is
// always the one written last.
class StateWriter {
public:
  struct Outcome {
    std::uint64_t sequence = 0; // of the state this write took; earlier pending ones were skipped
    Result<std::int64_t> revision = 0;
    std::size_t textHash = 0; // see StateSink::Stored
  };
  // Called on the writer thread after every write.
  using Report = std::function<void(const Outcome&)>;

  StateWriter(std::unique_ptr<StateSink> sink, std::int64_t knownRevision, Report report);
  // Writes what is still pending, then stops.
  ~StateWriter();
  StateWriter(const StateWriter&) = delete;
  StateWriter& operator=(const StateWriter&) = delete;

  // Hands over a snapshot (cheap: the collections share their chunks with the owner's state).
  void submit(std::uint64_t sequence, WorkspaceState state);
  // The revision of a state adopted from another process: the next write goes above it.
  void raiseKnownRevision(std::int64_t revision);
  // Forgets the pending state, if any; a running write completes.
  void dropPending();
  // Blocks until nothing is pending or being written; returns the outcome of the last write, if
  // any happened.
  std::optional<Outcome> waitIdle();

  struct Queue {
    bool pending = false;
    bool writing = false;
  };
  Queue queue() const;

private:
  void run();
  Outcome write(std::uint64_t sequence, const WorkspaceState& state);

  const std::unique_ptr<StateSink> sink_; // writer thread only
  const Report report_;
  WorkspaceTextCache texts_; // writer thread only
  std::atomic<std::int64_t> knownRevision_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::pair<std::uint64_t, WorkspaceState>> pending_;
  bool writing_ = false;
  bool stopping_ = false;
  std::optional<Outcome> last_;
  std::thread thread_; // last: starts once everything above exists
};

} // namespace tallyhour
