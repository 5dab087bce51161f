#pragma once

#include "shell/app/command_host.hpp"
#include "shell/gobject_ptr.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

namespace tallyhour::shell {

struct ShellOptions {
  bool automation = false; // driven by WebKitWebDriver
  std::string pageUrl;     // the app page, or the app page opened on a link given at launch
};

// The one main window: a web view showing the embedded user interface, the command bridge behind it,
// downloads into the user's download folder.
class MainWindow final : public WindowServices {
public:
  MainWindow(GtkApplication* application, ShellOptions options);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void present();

  bool isFullscreen() override { return fullscreen_; }
  void setFullscreen(bool fullscreen) override;
  void close() override;
  std::optional<std::string> chooseFolder(const std::string& title) override;
  std::optional<std::string> chooseFile(const std::string& title,
                                        const std::vector<FileFilter>& filters) override;
  std::optional<std::filesystem::path> downloadFolder() override;
  void ready() override;
  void emit(std::string_view event, const Json& payload) override;
  void bootPreferencesChanged() override;
  std::string desktopTheme() override;

private:
  class GlibLoop;

  WebKitWebView* createView(WebKitWebContext* context, WebKitUserContentManager* manager);
  void maximiseWhenTooLarge();
  void onScriptMessage(JSCValue* message, WebKitScriptMessageReply* reply);
  void onDownload(WebKitDownload* download);
  std::string bridgeScript() const;
  void installBridgeScript();
  void stopPolling();

  static void serveAsset(WebKitURISchemeRequest* request, gpointer self);

  GtkApplication* application_;
  ShellOptions options_;
  std::unique_ptr<GlibLoop> loop_;
  std::unique_ptr<CommandHost> commands_;
  std::optional<std::string> downloadFolder_;
  // Held beyond the view: a WebDriver session closes the view and then still answers through the
  // context's automation session, which must not die with the view.
  GObjectPtr<WebKitWebContext> context_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Holds the bridge script with the boot preferences every page load starts with.
  GObjectPtr<WebKitUserContentManager> userContent_;
  bool fullscreen_ = false;
  bool readyReported_ = false;
  guint pollSource_ = 0;
};

} // namespace tallyhour::shell
