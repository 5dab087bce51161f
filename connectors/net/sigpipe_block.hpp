#pragma once

#include <signal.h>

namespace tallyhour::connectors {

// Keeps a peer that hangs up from ending the program: TLS writes go through write(2), which raises
// SIGPIPE on a closed connection. Blocks the signal on the calling thread for the guard's lifetime
// and swallows any that the guarded work raised before unblocking it again.
class SigpipeBlock {
public:
  SigpipeBlock();
  ~SigpipeBlock();
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
  sigset_t previous_;
  bool wasPending_ = false;
};

} // namespace tallyhour::connectors
