/*
 * Builds the command side in member order: the worker pool, then an app context that posts tasks
 * to the main loop or submits them to that pool, then a bridge over both, with every command
 * registered.
 */
#include "shell/app/command_host.hpp"

#include "shell/app/handlers.hpp"

namespace tallyhour::shell {

CommandHost::CommandHost(std::filesystem::path dataFolder, WindowServices& window, MainLoop& loop,
                         unsigned workers)
    : pool_(workers),
      app_(std::make_unique<AppContext>(
          std::move(dataFolder), window, [&loop](std::function<void()> task) { loop.post(std::move(task)); },
          [this](std::function<void()> task) { pool_.submit(std::move(task)); })),
      bridge_(std::make_unique<Bridge>(loop, pool_))
{
  registerCommands(*bridge_, *app_);
}

CommandHost::~CommandHost()
{
  pool_.stop();
}

} // namespace tallyhour::shell
