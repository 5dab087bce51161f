#pragma once

#include "shell/bridge/decode.hpp"
#include "shell/bridge/main_loop.hpp"
#include "shell/bridge/worker_pool.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallyhour::shell {

// A command's answer: `ok` resolves the caller's promise with `value`, otherwise it is rejected
// with `value`.
struct Reply {
  bool ok = true;
  Json value;

  static Reply success(Json value = nullptr) { return {true, std::move(value)}; }
  // Only for the host commands, whose error shapes are fixed (a bare code string, `{error, field}`);
  // every other refusal goes through `refusal`.
  static Reply failure(Json value) { return {false, std::move(value)}; }
};

// The one refusal shape of the core, query, storage and security commands and of the bridge
// itself: `{code, message, ...details}`.
Reply refusal(const Error& error);
// The refusal of a message that is no call: not `{name, args}`.
Reply unreadableMessage();

using Respond = std::function<void(Reply)>;
using RespondAll = std::function<void(std::vector<Reply>)>;

// Matches command names exactly, decodes their arguments and runs them on the UI thread or the
// worker pool. Every reply reaches `respond` exactly once, on the UI thread.
class Bridge {
public:
  Bridge(MainLoop& loop, WorkerPool& pool) : loop_(loop), pool_(pool) {}

  // Registers every command of `Commands` with the `handle(context, command)` overload for it, or
  // the `handle(context, command, respond)` overload of a command that answers later.
  template <class Context, class... Commands> void registerAll(Context& context)
  {
    // Expanded in a list rather than folded: a fold nests once per command, and compilers cap that
    // nesting (at 256 for clang) below the number of commands.
    [[maybe_unused]] const int registered[] = {0, (registerOne<Context, Commands>(context), 0)...};
  }

  template <class Command> void add(std::function<Reply(const Command&)> handler)
  {
    addAnswering<Command>([handler = std::move(handler)](const Command& command, Respond respond) {
      respond(handler(command));
    });
  }

  // A command whose handler answers through `respond`, exactly once and on the UI thread, now or
  // later (when work it started is done).
  template <class Command> void addAnswering(std::function<void(const Command&, Respond)> handler)
  {
    entries_[std::string(Command::commandName)] =
        Entry{Command::thread, [handler = std::move(handler)](const Json& args) -> Prepared {
                auto decoded = Command::decode(args);
                if (!decoded)
                  return std::unexpected(decoded.error());
                return [handler, command = std::move(*decoded)](Respond respond) {
                  handler(command, std::move(respond));
                };
              }};
  }

  // Consulted before a known command runs: a reply refuses the call and nothing runs.
  using Gate = std::function<std::optional<Reply>(std::string_view name)>;
  void setGate(Gate gate) { gate_ = std::move(gate); }

  // A handler that throws (a library's exception on either thread) answers with an `internalError`
  // refusal; the exception goes no further, so it can never end the program inside a GTK callback.
  void invoke(std::string_view name, const Json& args, Respond respond);

  // Several calls (`{name, args}` each) in one message, as the page sends the queries one moment
  // needs: each runs as `invoke` runs it, in order, and `respond` receives their replies together
  // in the same order once the last one is in. A call that is no `{name, args}` is refused in its
  // place.
  void invokeAll(const Json& calls, RespondAll respond);

private:
  template <class Context, class Command> void registerOne(Context& context)
  {
    if constexpr (requires(const Command& command, Respond respond) { handle(context, command, respond); })
      addAnswering<Command>([&context](const Command& command, Respond respond) {
        handle(context, command, std::move(respond));
      });
    else
      add<Command>([&context](const Command& command) { return handle(context, command); });
  }

  using Prepared = std::expected<std::function<void(Respond)>, Error>;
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
