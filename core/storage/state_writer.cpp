/*
 * Moves workspace saves off the owner's thread. submit() parks the newest snapshot in a single
 * pending slot. One writer thread, started last in the constructor, takes the snapshot under the
 * mutex, serialises and stores it through the sink with the mutex released, reports, and then
 * marks itself idle. knownRevision_ is atomic because write() and raiseKnownRevision() may run on
 * different threads. The destructor's stop flag ends the loop only once the slot is empty.
 */
#include "core/storage/state_writer.hpp"

#include "core/base/memory.hpp"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace tallyhour {
namespace {

// Compared with texts_.rendered() after each write; below it, the trim is skipped.
constexpr std::size_t rendersWorthReleasing = 8 * 1024 * 1024;

// Lowers the calling thread's priority to `writerNiceness`, never raising it.
void yieldToTheWindow()
{
  const auto thread = static_cast<id_t>(gettid());
  // getpriority can return -1 as a valid niceness, so only a cleared errno tells success from
  // failure.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  // Higher niceness means lower priority: 0 becomes 10, while 12 stays 12.
  if (errno == 0 && current < writerNiceness)
    (void)setpriority(PRIO_PROCESS, thread, writerNiceness);
}

} // namespace

DatabaseStateSink::DatabaseStateSink(WorkspaceDatabase database, std::string recordId,
                                     const StoredDataCodec& codec, const Clock& clock)
    : database_(std::move(database)), recordId_(std::move(recordId)), codec_(codec), clock_(clock)
{
}

Result<StateSink::Stored> DatabaseStateSink::store(std::string text, std::int64_t knownRevision)
{
  auto sealed = TRY(codec_.seal(std::move(text)));
  auto revision = database_.writeState(recordId_, sealed, knownRevision, clock_.now());
  if (!revision)
    return std::unexpected(revision.error());
  return Stored{.revision = *revision};
}

SettingsStateSink::SettingsStateSink(SettingsStore settings, std::string key)
    : settings_(std::move(settings)), key_(std::move(key))
{
}

Result<StateSink::Stored> SettingsStateSink::store(std::string text, std::int64_t)
{
  TRY(settings_.set(key_, text));
  return Stored{.textHash = stateTextHash(text)};
}

std::size_t stateTextHash(std::string_view text)
{
  return std::hash<std::string_view>{}(text);
}

StateWriter::StateWriter(std::unique_ptr<StateSink> sink, std::int64_t knownRevision, Report report)
    : sink_(std::move(sink)), report_(std::move(report)), knownRevision_(knownRevision),
      thread_([this] { run(); })
{
}

StateWriter::~StateWriter()
{
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so the writer cannot check its wait predicate, miss the flag, and then
    // sleep forever.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StateWriter::submit(std::uint64_t sequence, WorkspaceState state)
{
  {
    std::lock_guard lock(mutex_);
    // Replaces any earlier pending state: submitting 5 and 6 during one write writes only 6.
    pending_.emplace(sequence, std::move(state));
  }
  changed_.notify_all();
}

void StateWriter::raiseKnownRevision(std::int64_t revision)
{
  std::int64_t known = knownRevision_.load();
  // On failure, compare_exchange_weak reloads `known`, so a higher value set concurrently ends the
  // loop; revision 5 against known 7 changes nothing.
  while (known < revision && !knownRevision_.compare_exchange_weak(known, revision)) {
  }
}

void StateWriter::dropPending()
{
  std::lock_guard lock(mutex_);
  pending_.reset();
}

std::optional<StateWriter::Outcome> StateWriter::waitIdle()
{
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !pending_ && !writing_; });
  return last_;
}

StateWriter::Queue StateWriter::queue() const
{
  std::lock_guard lock(mutex_);
  return {pending_.has_value(), writing_};
}

void StateWriter::run()
{
  yieldToTheWindow();
  std::unique_lock lock(mutex_);
  while (true) {
    // Both run() and waitIdle() wait on changed_, which is why notifications go to all.
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    if (!pending_)
      return; // stopping with nothing left to write
    auto [sequence, state] = std::move(*pending_);
    pending_.reset();
    writing_ = true;
    // Unlocked so submit() and queue() never wait on a write; writing_ keeps waitIdle() blocked
    // meanwhile.
    lock.unlock();
    Outcome outcome = write(sequence, state);
    report_(outcome);
    // The snapshot goes before the writer reports idle, so the owner's next change finds its chunks
    // unshared again as soon as possible.
    state = WorkspaceState{};
    // Rendering much afresh (the first write, a restore, a large batch) leaves its many small
    // buffers parked with this thread; an ordinary write renders a few chunks and needs no trim.
    if (texts_.rendered() >= rendersWorthReleasing)
      releaseFreedMemory();
    lock.lock();
    // Cleared together with last_ under the lock, so waitIdle() sees the finished outcome.
    writing_ = false;
    last_ = std::move(outcome);
    changed_.notify_all();
  }
}

StateWriter::Outcome StateWriter::write(std::uint64_t sequence, const WorkspaceState& state)
{
  // Read at write time, so a raise made during the previous write counts.
  auto stored = sink_->store(texts_.serialise(state), knownRevision_.load());
  if (!stored)
    return {sequence, std::unexpected(stored.error())};
  raiseKnownRevision(stored->revision);
  return {sequence, stored->revision, stored->textHash};
}

} // namespace tallyhour
