/*
 * Gives plugins their host-side services: HTTPS exchanges, background work, git log reads,
 * downloads and opening downloaded files, plus timers on the GLib main loop. Each asynchronous
 * service runs its work through the context's `background` task and hands the answer back through
 * `post`, so a plugin's callback only ever runs from a posted task and never inside the call that
 * started the work. The service lambdas capture copies of the context's members rather than the
 * context, so they stay usable after `pluginServices` returns. Opening a file is allowed only for
 * a regular file sitting directly in the current download folder.
 */
#include "shell/app/plugin_services.hpp"

#include "shell/app/backup_jobs.hpp"

#include "connectors/git/repository.hpp"

#include <glib.h>

#include <system_error>

namespace tallyhour::shell {
namespace {

// Owns one GLib timeout source; destroying the timer detaches it from the loop, so no tick runs
// after the owner drops it.
class MainLoopTimer final : public HostTimer {
public:
  // The source comes back from g_timeout_source_new holding one reference, which `source_` keeps;
  // attaching it adds the context's own reference.
  MainLoopTimer(std::chrono::milliseconds delay, bool repeat, std::function<void()> tick)
      : source_(g_timeout_source_new(static_cast<guint>(delay.count())))
  {
    // The tick and its repeat flag live on the heap, owned by the source and freed by the destroy
    // notify when GLib lets go of the callback data.
    struct Tick {
      std::function<void()> run;
      bool repeat;
    };
    // The loop keeps the callback's data while it runs, so a timer may stop itself from its tick.
    g_source_set_callback(
        source_,
        [](gpointer data) -> gboolean {
          const auto& tick = *static_cast<Tick*>(data);
          tick.run();
          // A repeating timer fires again every `delay`; a one-shot one is removed after its first
          // tick.
          return tick.repeat ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        new Tick{std::move(tick), repeat}, [](gpointer data) { delete static_cast<Tick*>(data); });
    // A null context attaches to the default main context, so ticks run on whichever thread
    // iterates that loop.
    g_source_attach(source_, nullptr);
  }
  // Destroy detaches the source; unref then drops the reference taken at creation.
  ~MainLoopTimer() override
  {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  MainLoopTimer(const MainLoopTimer&) = delete;
  MainLoopTimer& operator=(const MainLoopTimer&) = delete;

private:
  GSource* source_;
};

// A regular file directly in the download folder, reached without a symbolic link.
[[nodiscard]] Result<std::filesystem::path> downloadedFile(const std::optional<std::filesystem::path>& folder,
                                                           std::string_view path)
{
  // The same error code serves every filesystem call below; any failure ends in the same refusal.
  std::error_code error;
  const std::filesystem::path file(path);
  // Refused: no download folder, a relative path, or a path whose last component is a symbolic
  // link or anything other than a regular file.
  if (!folder || !file.is_absolute() ||
      !std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)))
    return fail("notFound", "Only files in the download folder can be opened");
  // Both the file's parent and the folder are resolved fully, so links or `..` in either still
  // compare by the real directory; a file in a subfolder of the downloads has a different parent
  // and is refused.
  const auto parent = std::filesystem::canonical(file.parent_path(), error);
  const auto downloads = std::filesystem::canonical(*folder, error);
  if (error || parent != downloads)
    return fail("notFound", "Only files in the download folder can be opened");
  return file;
}

} // namespace

std::unique_ptr<HostTimer> startMainLoopTimer(std::chrono::milliseconds delay, bool repeat,
                                              std::function<void()> tick)
{
  return std::make_unique<MainLoopTimer>(delay, repeat, std::move(tick));
}

connectors::HttpsRequest httpsRequestOf(const PluginHttpRequest& request)
{
  return connectors::HttpsRequest{
      request.method,         request.url,     request.headers,      request.body,
      request.connectTimeout, request.timeout, request.maxBodyBytes, request.textBody};
}

[[nodiscard]] Result<PluginHttpResponse>
pluginResponseOf(connectors::Result<connectors::HttpsResponse> fetched)
{
  // A failed exchange keeps only the connector's code and, when set, its field as the `field`
  // detail; the message is left empty.
  if (!fetched) {
    Error failure{fetched.error().code, "", {}};
    if (!fetched.error().field.empty())
      failure.details["field"] = fetched.error().field;
    return std::unexpected(std::move(failure));
  }
  return PluginHttpResponse{fetched->status, std::move(fetched->headers), std::move(fetched->body)};
}

[[nodiscard]] Result<Json> readGitLog(const Json& request)
{
  // Any exception from decoding or reading the repository becomes the code "failed" instead of
  // leaving the worker.
  try {
    const auto decoded = connectors::git::decodeLogRequest(request, "request");
    // A request the decoder rejects is refused with "invalidRequest" without touching the
    // repository.
    if (!decoded)
      return fail("invalidRequest");
    auto log = connectors::git::gitActivityLog(*decoded);
    if (!log)
      return fail(log.error().code);
    return connectors::git::toJson(*log);
  } catch (const std::exception&) {
    return fail("failed");
  }
}

PluginServices pluginServices(PluginServiceContext context)
{
  PluginServices services;
  // The exchange runs on a worker; its answer is posted back, so `done` runs on the UI thread even
  // when the exchange fails.
  services.fetch = [post = context.post, background = context.background,
                    network = context.network](PluginHttpRequest request, PluginHttpDone done) {
    background([post, network, request = std::move(request), done = std::move(done)]() mutable {
      auto answer = pluginResponseOf(connectors::httpsFetch(httpsRequestOf(request), network));
      post([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    });
  };
  services.startTimer = startMainLoopTimer;
  // The work runs on a worker and returns the continuation to run afterwards; that continuation is
  // posted, so only it touches UI-thread state.
  services.background = [post = context.post,
                         background = context.background](std::function<std::function<void()>()> work) {
    background([post, work = std::move(work)] { post(work()); });
  };
  services.readGitLog = [post = context.post, background = context.background](
                            Json request, std::function<void(Result<Json>)> done) {
    background([post, request = std::move(request), done = std::move(done)]() mutable {
      auto answer = readGitLog(request);
      post([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    });
  };
  // Runs on the caller's thread; the folder is looked up on each call, and a failure from
  // saveDownload is passed through by TRY.
  services.saveDownload = [folder = context.downloadFolder](std::string_view fileName,
                                                            std::string_view bytes) -> Result<std::string> {
    return TRY(saveDownload(folder(), fileName, bytes)).string();
  };
  services.openFile = [post = context.post, background = context.background, folder = context.downloadFolder,
                       launchers = context.launchers](std::string path,
                                                      std::function<void(Result<void>)> done) {
    // The path is checked on the calling thread, before any worker is involved.
    auto file = downloadedFile(folder(), path);
    if (!file) {
      // A refusal is posted rather than answered directly, so `done` is called later from the UI
      // thread in both outcomes.
      post([done = std::move(done), refusal = file.error()] { done(std::unexpected(refusal)); });
      return;
    }
    background([post, launchers, file = std::move(*file), done = std::move(done)]() mutable {
      Result<void> opened;
      // Handing the file to a desktop launcher may block, so it happens on the worker.
      if (!openWithDesktop(file, launchers))
        opened = fail("openFailed", "No application opened the file");
      post([done = std::move(done), opened = std::move(opened)]() mutable { done(std::move(opened)); });
    });
  };
  return services;
}

} // namespace tallyhour::shell
