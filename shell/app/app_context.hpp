#pragma once

#include "core/capabilities.hpp"
#include "core/clock.hpp"
#include "core/i18n.hpp"
#include "core/ids.hpp"
#include "core/store.hpp"
#include "shell/bridge/bridge.hpp"

#include <optional>
#include <string>

namespace tallyhour::shell {

// What the commands need from the window; the GTK shell implements it, tests replace it.
class WindowServices {
public:
  virtual ~WindowServices() = default;
  virtual bool isFullscreen() = 0;
  virtual void setFullscreen(bool fullscreen) = 0;
  virtual void close() = 0;
  // The chosen absolute folder, or nullopt when the user cancels.
  virtual std::optional<std::string> chooseFolder(const std::string& title) = 0;
  // The page reports its first screen drawn.
  virtual void ready() = 0;
  // Pushes an event to the page.
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

// Preferences the page needs before its first paint.
struct BootPreferences {
  std::string theme = "light";
  Language language = Language::de;
};

// Everything the commands of one running window work on.
class AppContext {
public:
  AppContext(WorkspaceState state, WindowServices& window);

  WorkspaceStore& store() { return store_; }
  I18n& i18n() { return i18n_; }
  WindowServices& window() { return window_; }
  WorkspaceType workspaceType() const { return workspaceType_; }
  BootPreferences& preferences() { return preferences_; }

private:
  SystemClock clock_;
  IdGenerator ids_{clock_};
  I18n i18n_;
  WindowServices& window_;
  WorkspaceStore store_;
  WorkspaceType workspaceType_ = WorkspaceType::self_managed;
  BootPreferences preferences_;
  std::int64_t revision_ = 0;
};

// A store refusal as the page receives it: the code and the translated message.
Reply refusal(const Error& error);

// A host command's refusal as the page receives it: the bare code string, no message.
Reply codeRefusal(const Error& error);

} // namespace tallyhour::shell
