#include "shell/gtk/main_window.hpp"

#include "core/storage/data_folder.hpp"
#include "shell/app/navigation.hpp"
#include "shell/app/window_rules.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/gtk/asset_table.hpp"
#include "shell/gtk/desktop_appearance.hpp"
#include "shell/gtk/embedded_scripts.hpp"

#include <glib/gstdio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace tallyhour::shell {

constexpr guint externalChangesPollMs = 1000;

class MainWindow::GlibLoop final : public MainLoop {
public:
  void post(std::function<void()> task) override
  {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
          (*task)();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)), nullptr);
  }
};

namespace {

// Answers travel as JSON text; the page's side of the bridge parses them. Written around the value
// rather than wrapping it in a new object, which would copy it whole.
void appendReply(std::string& text, const Reply& answer)
{
  text += answer.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":";
  text += dumpJson(answer.value);
  text += '}';
}

void replyWithText(JSCContext* context, WebKitScriptMessageReply* reply, const std::string& text)
{
  GObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

void replyWith(JSCContext* context, WebKitScriptMessageReply* reply, const Reply& answer)
{
  std::string text;
  appendReply(text, answer);
  replyWithText(context, reply, text);
}

// Where a navigation wants to go, and whether the user asked for it by following a link.
std::pair<std::string, NavigationTrigger> navigationOf(WebKitPolicyDecision* decision)
{
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool followed =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action);
  return {uri ? uri : "", followed ? NavigationTrigger::userFollowedLink : NavigationTrigger::other};
}

// Navigations and new windows: the app's pages load, followed web links go to the desktop's
// browser (started without waiting for it), everything else is dropped. Responses (downloads) keep
// WebKit's own handling.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE;
  const auto [uri, trigger] = navigationOf(decision);
  switch (decideNavigation(uri, trigger)) {
  case NavigationVerdict::load:
    // There is one window: a page asking for another gets nothing.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    break;
  case NavigationVerdict::download:
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    break;
  case NavigationVerdict::openInBrowser:
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
    break;
  case NavigationVerdict::refuse:
    break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Whether GL would be drawn by the CPU: without a GPU render node (or when asked to) it is the
// software renderer. Compositing then draws no smoother and costs the web process the renderer's
// buffers, about 200 MiB measured, so pages are drawn without it.
bool rendersInSoftware()
{
  if (const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
      forced && *forced && std::string_view(forced) != "0")
    return true;
  std::error_code error;
  for (std::filesystem::directory_iterator node("/dev/dri", error), end; !error && node != end;
       node.increment(error)) {
    if (node->path().filename().string().starts_with("renderD"))
      return false;
  }
  return true;
}

} // namespace

MainWindow::MainWindow(GtkApplication* application, ShellOptions options)
    : application_(application), options_(options), loop_(std::make_unique<GlibLoop>())
{
  auto folder = dataFolderPath();
  if (!folder)
    throw std::runtime_error(folder.error().message);
  commands_ = std::make_unique<CommandHost>(std::move(*folder), *this, *loop_);

  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
    downloadFolder_ = downloads;

  context_.reset(webkit_web_context_new_ephemeral());
  WebKitWebContext* context = context_.get();
  // The app shows its own few pages from memory: the browser's caches for pages and resources
  // fetched again hold only copies here (measured: 37 MiB less web process after 1,000 actions).
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Whatever a page manages to run stays inside the web process's own confinement.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "tallyhour", &MainWindow::serveAsset, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tallyhour");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tallyhour");
  g_signal_connect(context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                     static_cast<MainWindow*>(self)->onDownload(download);
                   }),
                   this);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       static_cast<MainWindow*>(self)->commands_->app().automationStarted();
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "tallyhour");
                       webkit_application_info_set_version(info, 0, 16, 17);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                                          return GTK_WIDGET(static_cast<MainWindow*>(self)->view_);
                                        }),
                                        self);
                     }),
                     this);
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "tallyhour", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::tallyhour",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer self) -> gboolean {
                     static_cast<MainWindow*>(self)->onScriptMessage(message, reply);
                     return TRUE;
                   }),
                   this);
  userContent_.reset(manager);
  installBridgeScript();

  view_ = createView(context, manager);

  window_ = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window_), "Tallyhour");
  gtk_window_set_role(GTK_WINDOW(window_), "main");
  gtk_window_set_default_size(GTK_WINDOW(window_), windowWidth, windowHeight);
  GdkGeometry hints{};
  hints.min_width = windowMinWidth;
  hints.min_height = windowMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
                     static_cast<MainWindow*>(self)->fullscreen_ =
                         (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                     return FALSE;
                   }),
                   this);
  // Replies of worker commands may still arrive after the window is gone; they find no view then.
  // A change the user saw applied is on disk before the window goes.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* window = static_cast<MainWindow*>(self);
                     window->window_ = nullptr;
                     window->view_ = nullptr;
                     window->stopPolling();
                     window->commands_->app().flush();
                   }),
                   this);
  // Other processes on the same data folder announce nothing; their writes are found by looking.
  pollSource_ = g_timeout_add(
      externalChangesPollMs,
      [](gpointer self) -> gboolean {
        static_cast<MainWindow*>(self)->commands_->app().checkForExternalChanges();
        return G_SOURCE_CONTINUE;
      },
      this);
  g_signal_connect(
      view_, "close",
      G_CALLBACK(+[](WebKitWebView*, gpointer self) { static_cast<MainWindow*>(self)->close(); }), this);
  gtk_widget_realize(window_);
  maximiseWhenTooLarge();
  webkit_web_view_load_uri(view_, options_.pageUrl.empty() ? std::string(appPageUrl).c_str()
                                                           : options_.pageUrl.c_str());
}

MainWindow::~MainWindow()
{
  stopPolling();
}

void MainWindow::stopPolling()
{
  if (pollSource_ != 0)
    g_source_remove(pollSource_);
  pollSource_ = 0;
}

WebKitWebView* MainWindow::createView(WebKitWebContext* context, WebKitUserContentManager* manager)
{
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                   manager, "is-controlled-by-automation", options_.automation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (rendersInSoftware())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
  // A link or file dropped onto the window would be opened in the view; drops do nothing instead.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  return view;
}

void MainWindow::present()
{
  if (!window_)
    return;
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void MainWindow::maximiseWhenTooLarge()
{
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* gdkWindow = gtk_widget_get_window(window_);
  GdkMonitor* monitor =
      display && gdkWindow ? gdk_display_get_monitor_at_window(display, gdkWindow) : nullptr;
  if (!monitor)
    return; // unknown monitor: keep the configured size
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // GDK reports the geometry in logical pixels; the rule is stated for physical ones.
  if (shouldMaximise(geometry.width * scale, geometry.height * scale, scale))
    gtk_window_maximize(GTK_WINDOW(window_));
}

void MainWindow::installBridgeScript()
{
  const std::string pattern(appPagesPattern);
  const char* const appPages[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridgeScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, appPages, nullptr);
  webkit_user_content_manager_remove_all_scripts(userContent_.get());
  webkit_user_content_manager_add_script(userContent_.get(), script);
  webkit_user_script_unref(script);
}

void MainWindow::bootPreferencesChanged()
{
  if (userContent_)
    installBridgeScript();
}

std::string MainWindow::desktopTheme()
{
  return readDesktopTheme(g_application_get_dbus_connection(G_APPLICATION(application_)));
}

std::string MainWindow::bridgeScript() const
{
  std::string script(embeddedBridgeScript());
  const auto& preferences = commands_->app().preferences();
  const std::string boot =
      dumpJson(Json{{"theme", preferences.theme}, {"language", languageCode(preferences.language)}});
  script.replace(script.find("__BOOT__"), 8, boot);
  return script;
}

void MainWindow::serveAsset(WebKitURISchemeRequest* request, gpointer)
{
  const auto asset = loadAsset(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s",
                                webkit_uri_scheme_request_get_path(request));
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto size = static_cast<gint64>(asset->content.size());
  // The stream owns the text from here and frees it when done.
  auto* content = new std::string(asset->content);
  GBytes* bytes = g_bytes_new_with_free_func(
      content->data(), content->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      content);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  webkit_uri_scheme_request_finish(request, stream.get(), size, asset->mimeType.c_str());
}

void MainWindow::onScriptMessage(JSCValue* message, WebKitScriptMessageReply* reply)
{
  JSCContext* context = jsc_value_get_context(message);
  // The handler is visible to whatever page the view shows; only the app's page may use it.
  const char* page = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!page || !isAppPage(page)) {
    webkit_script_message_reply_return_error_message(reply, "The bridge answers the app's own page only");
    return;
  }
  char* text = jsc_value_to_string(message);
  auto parsed = parseJson(text ? text : "");
  g_free(text);
  const bool batch =
      parsed && parsed->is_object() && parsed->contains("batch") && (*parsed)["batch"].is_array();
  if (!batch &&
      (!parsed || !parsed->is_object() || !parsed->contains("name") || !(*parsed)["name"].is_string())) {
    replyWith(context, reply, unreadableMessage());
    return;
  }
  // Worker commands answer later: keep the reply and its context alive until then.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  const auto release = [context, reply] {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  if (batch) {
    commands_->bridge().invokeAll((*parsed)["batch"], [context, reply, release](std::vector<Reply> answers) {
      std::string text = "[";
      for (const auto& answer : answers) {
        if (text.size() > 1)
          text += ',';
        appendReply(text, answer);
      }
      text += ']';
      replyWithText(context, reply, text);
      release();
    });
    return;
  }
  const Json args = parsed->contains("args") ? (*parsed)["args"] : Json::object();
  commands_->bridge().invoke((*parsed)["name"].get<std::string>(), args,
                             [context, reply, release](Reply answer) {
                               replyWith(context, reply, answer);
                               release();
                             });
}

void MainWindow::onDownload(WebKitDownload* download)
{
  g_signal_connect(
      download, "decide-destination",
      G_CALLBACK(+[](WebKitDownload* download, gchar* suggested, gpointer self) -> gboolean {
        const auto& folder = static_cast<MainWindow*>(self)->downloadFolder_;
        std::error_code error;
        if (!folder || (std::filesystem::create_directories(*folder, error), error)) {
          webkit_download_cancel(download);
          return TRUE;
        }
        const std::string name =
            downloadName(suggested ? std::optional<std::string_view>(suggested) : std::nullopt,
                         [&](const std::string& candidate) { return downloadNameTaken(*folder, candidate); });
        webkit_download_set_allow_overwrite(download, FALSE);
        webkit_download_set_destination(download, (std::filesystem::path(*folder) / name).c_str());
        return TRUE;
      }),
      this);
}

void MainWindow::setFullscreen(bool fullscreen)
{
  if (!window_)
    return;
  fullscreen ? gtk_window_fullscreen(GTK_WINDOW(window_)) : gtk_window_unfullscreen(GTK_WINDOW(window_));
}

void MainWindow::close()
{
  if (window_)
    gtk_widget_destroy(window_);
}

std::optional<std::string> MainWindow::chooseFolder(const std::string& title)
{
  GObjectPtr<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(
      title.c_str(), GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser.get()), FALSE);
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) != GTK_RESPONSE_ACCEPT)
    return std::nullopt;
  char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get()));
  if (!path)
    return std::nullopt;
  std::string folder(path);
  g_free(path);
  return folder;
}

std::optional<std::string> MainWindow::chooseFile(const std::string& title,
                                                  const std::vector<FileFilter>& filters)
{
  GObjectPtr<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(
      title.c_str(), GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser.get()), FALSE);
  for (const FileFilter& filter : filters) {
    // The chooser takes the floating reference.
    GtkFileFilter* offered = gtk_file_filter_new();
    gtk_file_filter_set_name(offered, filter.name.c_str());
    for (const auto& pattern : filter.patterns)
      gtk_file_filter_add_pattern(offered, pattern.c_str());
    for (const auto& type : filter.mimeTypes)
      gtk_file_filter_add_mime_type(offered, type.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser.get()), offered);
  }
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) != GTK_RESPONSE_ACCEPT)
    return std::nullopt;
  char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get()));
  if (!path)
    return std::nullopt;
  std::string file(path);
  g_free(path);
  return file;
}

std::optional<std::filesystem::path> MainWindow::downloadFolder()
{
  if (!downloadFolder_)
    return std::nullopt;
  return std::filesystem::path(*downloadFolder_);
}

void MainWindow::ready()
{
  if (readyReported_)
    return;
  readyReported_ = true;
  // Start-up measurements listen on this descriptor.
  if (const char* fd = std::getenv("TALLYHOUR_READY_FD")) {
    const int descriptor = std::atoi(fd);
    if (descriptor > 2)
      (void)!write(descriptor, "ready\n", 6);
  }
}

void MainWindow::emit(std::string_view event, const Json& payload)
{
  if (!view_)
    return;
  const std::string script =
      "window.__TALLYHOUR__._emit(" + dumpJson(Json(std::string(event))) + "," + dumpJson(payload) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace tallyhour::shell
