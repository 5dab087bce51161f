#pragma once

#include "shell/bridge/decode.hpp"
#include "shell/bridge/main_loop.hpp"
#include "shell/bridge/worker_pool.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tallyhour::shell {

// A command's answer: `ok` resolves the caller's promise with `value`, otherwise it is rejected
// with `value` (a bare error code, an object with `error`, or `{code, message}`).
struct Reply {
  bool ok = true;
  Json value;

  static Reply success(Json value = nullptr) { return {true, std::move(value)}; }
  static Reply failure(Json value) { return {false, std::move(value)}; }
};

using Respond = std::function<void(Reply)>;

// Matches command names exactly, decodes their arguments and runs them on the UI thread or the
// worker pool. Every reply reaches `respond` exactly once, on the UI thread.
class Bridge {
public:
  Bridge(MainLoop& loop, WorkerPool& pool) : loop_(loop), pool_(pool) {}

  // Registers every command of `Commands` with the `handle(context, command)` overload for it.
  template <class Context, class... Commands> void registerAll(Context& context)
  {
    (add<Commands>([&context](const Commands& command) { return handle(context, command); }), ...);
  }

  template <class Command> void add(std::function<Reply(const Command&)> handler)
  {
    entries_[std::string(Command::commandName)] =
        Entry{Command::thread, [handler = std::move(handler)](const Json& args) -> Prepared {
                auto decoded = Command::decode(args);
                if (!decoded)
                  return std::unexpected(decoded.error());
                return [handler, command = std::move(*decoded)] { return handler(command); };
              }};
  }

  // Consulted before a known command runs: a reply refuses the call and nothing runs.
  using Gate = std::function<std::optional<Reply>(std::string_view name)>;
  void setGate(Gate gate) { gate_ = std::move(gate); }

  void invoke(std::string_view name, const Json& args, Respond respond);

  // The rejection the bridge itself gives for calls it cannot run.
  static Reply rejection(std::string message);

private:
  using Prepared = std::expected<std::function<Reply()>, std::string>;
  struct Entry {
    Thread thread;
    std::function<Prepared(const Json&)> prepare;
  };

  MainLoop& loop_;
  WorkerPool& pool_;
  std::unordered_map<std::string, Entry> entries_;
  Gate gate_;
};

} // namespace tallyhour::shell
