#pragma once

// A window and a main loop for the shell's command tests: no display, everything recorded.

#include "shell/app/command_host.hpp"
#include "shell/app/handlers.hpp"
#include "shell/bridge/main_loop.hpp"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
  RecordingWindow() = default;
  explicit RecordingWindow(std::string desktopTheme) : desktop(std::move(desktopTheme)) {}

  bool isFullscreen() override { return fullscreen; }
  void setFullscreen(bool value) override { fullscreen = value; }
  void close() override { closed = true; }
  std::optional<std::string> chooseFolder(const std::string& title) override
  {
    titles.push_back(title);
    return folder;
  }
  std::optional<std::string> chooseFile(const std::string& title,
                                        const std::vector<FileFilter>& filters) override
  {
    titles.push_back(title);
    fileFilters = filters;
    return file;
  }
  std::optional<std::filesystem::path> downloadFolder() override { return downloads; }
  void ready() override { ++readyCalls; }
  void emit(std::string_view event, const Json& payload) override { events.emplace_back(event, payload); }
  void bootPreferencesChanged() override { ++bootPreferenceChanges; }
  std::string desktopTheme() override
  {
    ++desktopThemeQueries;
    return desktop;
  }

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
  int bootPreferenceChanges = 0;
  std::string desktop = "light";
  int desktopThemeQueries = 0;
  std::optional<std::string> folder;
  std::optional<std::string> file;
  std::vector<FileFilter> fileFilters;
  std::optional<std::filesystem::path> downloads;
  std::vector<std::string> titles;
  std::vector<std::pair<std::string, Json>> events;
};

// One running instance on a data folder: its context and bridge, driven like the page drives them.
struct Instance {
  // `desktopTheme` is the desktop's light or dark preference the window reports.
  explicit Instance(const std::filesystem::path& folder, std::string desktopTheme = "light")
      : window(std::move(desktopTheme)), host(folder, window, loop, 1)
  {
  }

  // Turns the loop until the reply arrives; worker commands that derive keys take a while, more so
  // under the sanitizers.
  Reply call(std::string_view name, const Json& args = Json::object())
  {
    std::optional<Reply> reply;
    bridge.invoke(name, args, [&](Reply answer) { reply = std::move(answer); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reply && std::chrono::steady_clock::now() < deadline) {
      if (!loop.runOne())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return reply.value_or(Reply::failure("no reply"));
  }

  // Lets posted writer reports arrive.
  void settle()
  {
    app.flush();
    while (loop.runOne()) {
    }
  }

  QueueLoop loop;
  RecordingWindow window;
  CommandHost host;
  AppContext& app = host.app();
  Bridge& bridge = host.bridge();
};

// A refused command's error code, or "(accepted)".
inline std::string refusalCode(const Reply& reply)
{
  return reply.ok ? "(accepted)" : reply.value.value("code", "");
}

} // namespace tallyhour::shell::testing
