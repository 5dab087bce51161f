#pragma once

#include "shell/app/app_context.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/bridge/main_loop.hpp"
#include "shell/bridge/worker_pool.hpp"

#include <filesystem>
#include <memory>

namespace tallyhour::shell {

// The command side of the window: the app context, the bridge with every command and the worker
// pool that runs the slow ones. Going away it stops the pool first, so a job still running (an
// unlock deriving its key when the window closes or SIGTERM arrives) finishes on a live context
// and bridge, and queued jobs never start.
class CommandHost {
public:
  CommandHost(std::filesystem::path dataFolder, WindowServices& window, MainLoop& loop, unsigned workers = 3);
  ~CommandHost();
  CommandHost(const CommandHost&) = delete;
  CommandHost& operator=(const CommandHost&) = delete;

  AppContext& app() { return *app_; }
  Bridge& bridge() { return *bridge_; }

private:
  WorkerPool pool_;
  // On the heap: should a job ever outlive them, that is a use after free, which the address
  // sanitizer reports, rather than a silent use of a destroyed member.
  std::unique_ptr<AppContext> app_;
  std::unique_ptr<Bridge> bridge_;
};

} // namespace tallyhour::shell
