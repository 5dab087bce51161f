/*
 * Blocks SIGPIPE on this thread while a guard lives and remembers whether one was already pending.
 * On destruction it consumes only a SIGPIPE raised during the guard, then restores the old mask.
 */
#include "connectors/net/sigpipe_block.hpp"

#include <pthread.h>

#include <ctime>

namespace tallyhour::connectors {
namespace {

sigset_t onlySigpipe()
{
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool sigpipePending()
{
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

SigpipeBlock::SigpipeBlock()
{
  const sigset_t set = onlySigpipe();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
  wasPending_ = sigpipePending();
}

SigpipeBlock::~SigpipeBlock()
{
  if (!wasPending_ && sigpipePending()) {
    const sigset_t set = onlySigpipe();
    const timespec now{0, 0};
    // A zero timeout makes sigtimedwait take the pending signal without waiting, so unblocking
    // cannot deliver it.
    sigtimedwait(&set, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace tallyhour::connectors
