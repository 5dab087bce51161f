#pragma once

// A window and a main loop for the shell's command tests: no display, everything recorded.

#include "shell/app/app_context.hpp"
#include "shell/bridge/main_loop.hpp"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallyhour::shell::testing {

// Collects posted work and runs it when the test says so, like a main loop turning.
class QueueLoop final : public MainLoop {
public:
  void post(std::function<void()> task) override
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  bool runOne()
  {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty())
        return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    return true;
  }
  // What AppContext posts through.
  PostTask poster()
  {
    return [this](std::function<void()> task) { post(std::move(task)); };
  }

private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

class RecordingWindow final : public WindowServices {
public:
  bool isFullscreen() override { return fullscreen; }
  void setFullscreen(bool value) override { fullscreen = value; }
  void close() override { closed = true; }
  std::optional<std::string> chooseFolder(const std::string& title) override
  {
    titles.push_back(title);
    return folder;
  }
  void ready() override { ++readyCalls; }
  void emit(std::string_view event, const Json& payload) override { events.emplace_back(event, payload); }

  // The payloads of one event, in order.
  std::vector<Json> payloads(std::string_view event) const
  {
    std::vector<Json> found;
    for (const auto& [name, payload] : events) {
      if (name == event)
        found.push_back(payload);
    }
    return found;
  }

  bool fullscreen = false;
  bool closed = false;
  int readyCalls = 0;
  std::optional<std::string> folder;
  std::vector<std::string> titles;
  std::vector<std::pair<std::string, Json>> events;
};

} // namespace tallyhour::shell::testing
