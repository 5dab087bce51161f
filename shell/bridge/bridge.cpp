#include "shell/bridge/bridge.hpp"

#include "core/base/log.hpp"

#include <exception>
#include <memory>

namespace tallyhour::shell {
namespace {

// The exception's text goes to the log, not to the page: it is a developer's text, and the page
// shows its generic failure notice for a refusal without a message.
void guarded(std::string_view name, const std::function<void(Respond)>& run, const Respond& respond)
{
  std::string what;
  try {
    run(respond);
    return;
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
    what = "an exception of unknown type";
  }
  logFailure("A command failed unexpectedly:", Error{"internalError", std::string(name) + ": " + what, {}});
  respond(refusal(Error{"internalError", "", {{"command", std::string(name)}}}));
}

} // namespace

Reply refusal(const Error& error)
{
  Json value{{"code", error.code}, {"message", error.message}};
  for (const auto& [field, text] : error.details)
    value[field] = text;
  return Reply::failure(std::move(value));
}

Reply unreadableMessage()
{
  return refusal(Error{"bridge", "The bridge received a message it cannot read", {}});
}

void Bridge::invoke(std::string_view name, const Json& args, Respond respond)
{
  const auto entry = entries_.find(std::string(name));
  if (entry == entries_.end()) {
    respond(refusal(commands::rejection(name, "Unknown command: " + std::string(name))));
    return;
  }
  if (!args.is_null() && !args.is_object()) {
    respond(refusal(
        commands::rejection(name, "Command " + std::string(name) + ": the arguments must be an object")));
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
    respond(refusal(prepared.error()));
    return;
  }
  if (entry->second.thread == Thread::ui) {
    guarded(name, *prepared, respond);
    return;
  }
  pool_.submit(
      [this, name = std::string(name), run = std::move(*prepared), respond = std::move(respond)]() mutable {
        guarded(name, run, [this, &respond](Reply reply) {
          loop_.post([respond = std::move(respond), reply = std::move(reply)]() mutable {
            respond(std::move(reply));
          });
        });
      });
}

void Bridge::invokeAll(const Json& calls, RespondAll respond)
{
  // Every reply arrives on the UI thread, so the count needs no lock.
  struct Gathered {
    std::vector<Reply> replies;
    std::size_t left;
    RespondAll respond;
  };
  const std::size_t count = calls.is_array() ? calls.size() : 0;
  if (count == 0) {
    respond({});
    return;
  }
  auto gathered = std::make_shared<Gathered>(Gathered{std::vector<Reply>(count), count, std::move(respond)});
  for (std::size_t index = 0; index < count; ++index) {
    auto settle = [gathered, index](Reply reply) {
      gathered->replies[index] = std::move(reply);
      if (--gathered->left == 0)
        gathered->respond(std::move(gathered->replies));
    };
    const Json& call = calls[index];
    if (!call.is_object() || !call.contains("name") || !call["name"].is_string()) {
      settle(unreadableMessage());
      continue;
    }
    invoke(call["name"].get<std::string>(), call.contains("args") ? call["args"] : Json::object(),
           std::move(settle));
  }
}

} // namespace tallyhour::shell
