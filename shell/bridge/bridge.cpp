#include "shell/bridge/bridge.hpp"

#include <exception>

namespace tallyhour::shell {

Reply Bridge::rejection(std::string message)
{
  return Reply::failure(Json{{"code", "bridge"}, {"message", std::move(message)}});
}

void Bridge::invoke(std::string_view name, const Json& args, Respond respond)
{
  const auto entry = entries_.find(std::string(name));
  if (entry == entries_.end()) {
    respond(rejection("Unknown command: " + std::string(name)));
    return;
  }
  if (!args.is_null() && !args.is_object()) {
    respond(rejection("Command " + std::string(name) + ": the arguments must be an object"));
    return;
  }
  if (gate_) {
    if (auto refused = gate_(name)) {
      respond(std::move(*refused));
      return;
    }
  }
  auto prepared = entry->second.prepare(args.is_null() ? Json::object() : args);
  if (!prepared) {
    respond(rejection(prepared.error()));
    return;
  }
  if (entry->second.thread == Thread::ui) {
    respond((*prepared)());
    return;
  }
  pool_.submit([this, run = std::move(*prepared), respond = std::move(respond)]() mutable {
    Reply reply;
    try {
      reply = run();
    } catch (const std::exception& error) {
      // A third-party failure on a worker must still answer the caller once.
      reply = Reply::failure(Json{{"code", "internalError"}, {"message", error.what()}});
    }
    loop_.post(
        [respond = std::move(respond), reply = std::move(reply)]() mutable { respond(std::move(reply)); });
  });
}

} // namespace tallyhour::shell
