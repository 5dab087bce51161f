#pragma once

#include <functional>

namespace tallyhour::shell {

// Runs work on the UI thread. The GTK shell posts into the GLib main loop; tests run a queue.
class MainLoop {
public:
  virtual ~MainLoop() = default;
  // Safe to call from any thread; `task` runs later on the UI thread.
  virtual void post(std::function<void()> task) = 0;
};

} // namespace tallyhour::shell
