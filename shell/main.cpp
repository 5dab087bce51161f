#include "core/base/log.hpp"
#include "core/crypto/primitives.hpp"
#include "shell/app/navigation.hpp"
#include "shell/gtk/main_window.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr const char* applicationId = "de.tallyhour.desktop";

struct Process {
  tallyhour::shell::ShellOptions options;
  std::unique_ptr<tallyhour::shell::MainWindow> window;
};

} // namespace

int main(int argc, char** argv)
{
  // First, before any thread or library allocates from OpenSSL: data keys live in its secure heap.
  if (auto heap = tallyhour::initialiseSecureHeap(); !heap)
    tallyhour::logFailure("Keys stay on the ordinary heap:", heap.error());
  Process process;
  // Our own switches are taken out before GTK sees the arguments.
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      process.options.automation = true;
    } else if (auto page = tallyhour::shell::appPageUrlForLink(argv[i])) {
      // A link ("#key=value") opens the app on it; the page takes it out of its address at once.
      process.options.pageUrl = std::move(*page);
    } else {
      arguments.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(arguments.size());
  char** values = arguments.data();
  // Named after the application id, so the desktop ties the window to the installed desktop entry
  // (X11 window class, Wayland app id) and shows its icon in the dock and the task switcher.
  g_set_prgname(applicationId);
  g_set_application_name("Tallyhour");
  if (!gtk_init_check(&count, &values)) {
    std::fputs("Failed to initialize gtk backend!\n", stderr);
    return 1;
  }
  gdk_set_program_class(applicationId);
  gtk_window_set_default_icon_name(applicationId);

  // A second launch presents the running window; a WebDriver session gets a process of its own.
  const auto flags = process.options.automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
  GtkApplication* application = gtk_application_new(applicationId, flags);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* application, gpointer data) {
                     auto& process = *static_cast<Process*>(data);
                     if (!process.window) {
                       try {
                         process.window =
                             std::make_unique<tallyhour::shell::MainWindow>(application, process.options);
                       } catch (const std::exception& error) {
                         std::fprintf(stderr, "Tallyhour konnte nicht gestartet werden: %s\n", error.what());
                         std::abort();
                       }
                     }
                     process.window->present();
                   }),
                   &process);
  // A polite stop (the session ending, a test harness) closes the window like the user would, so
  // the last change is written before the process goes.
  for (const int signal : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal,
        +[](gpointer data) -> gboolean {
          auto& process = *static_cast<Process*>(data);
          if (process.window)
            process.window->close();
          return G_SOURCE_CONTINUE;
        },
        &process);
  }
  const int status = g_application_run(G_APPLICATION(application), count, values);
  process.window.reset();
  g_object_unref(application);
  return status;
}
