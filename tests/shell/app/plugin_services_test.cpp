/*
 * Tests the shell's plugin services with the real pieces around them: a one-thread worker pool, a
 * queue loop standing in for the window's loop, the HTTPS test server's network and a temporary
 * Downloads folder. HTTP requests and git-log reads are handed to the pool, and their answers
 * reach the plugin only when the test turns the loop. The tests check the error codes that come
 * back, and that answers are dropped once their plugin is switched off or the registry is gone.
 * Timers are run on the GLib default context. Saved downloads must take a free name and only files
 * inside the folder may be opened.
 */
#include "shell/app/plugin_services.hpp"

#include "core/plugins/registry.hpp"
#include "shell/bridge/worker_pool.hpp"

#include "https_test_server.hpp"
#include "store_fixture.hpp"
#include "tests/shell/app/test_server_request.hpp"
#include "tests/shell/app_test_support.hpp"

#include <glib.h>

#include <filesystem>
#include <fstream>

namespace tallyhour::shell {
namespace {

using std::chrono::milliseconds;

// Builds a manifest from an id alone: both fixture plugins share name and version and differ only
// in id, with an empty second part.
PluginManifest servicePlugin(std::string id)
{
  return PluginManifest{Json{{"id", std::move(id)}, {"name", "Plugin"}, {"version", "1.0.0"}}, {}};
}

// Two plugins on the real worker pool (one thread, so jobs run in the order given) and the
// connectors' HTTPS server; answers reach them when the test turns its loop.
class PluginServicesShell : public tallyhour::testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    load(R"({"projects": [{"id": "p1", "name": "Website"}]})");
    start({});
  }

  // Builds the registry anew with these launchers. SetUp calls it with none, and the downloads
  // test calls it once per case, because the launchers are fixed when the services are made.
  void start(std::span<const Launcher> launchers)
  {
    PluginHost host;
    host.services = pluginServices(
        {loop.poster(), [this](std::function<void()> job) { pool.submit(std::move(job)); }, server.network(),
         [this] { return std::optional(downloads.path() / "Downloads"); }, launchers});
    std::vector<PluginManifest> plugins;
    plugins.push_back(servicePlugin("tallyhour.a"));
    plugins.push_back(servicePlugin("tallyhour.b"));
    // Destroys the old registry before the new one is built, so the two never exist side by side
    // during the assignment.
    registry.reset();
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, std::move(host)},
        std::move(plugins));
  }

  // Unwraps with value(), so an id the registry has no API for throws instead of returning a
  // dangling reference.
  PluginApi& api(std::string_view id) { return *registry->getPluginApi(id).value(); }

  // Turns the loop until `done` holds (a generous limit for a busy machine under the sanitizers).
  template <class Done> bool turnUntil(Done done)
  {
    // Takes one queued job per pass and sleeps 1 ms only when the queue is empty, so waiting does
    // not spin a core. The final done() lets the caller tell success from the deadline passing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (!loop.runOne())
        std::this_thread::sleep_for(milliseconds(1));
    }
    return done();
  }

  // Sends the request through the plugin's API and waits for its answer.
  Result<PluginHttpResponse> fetch(PluginHttpRequest request)
  {
    // Filled by reference from the callback. The callback only runs during turnUntil, which
    // returns before this local goes away.
    std::optional<Result<PluginHttpResponse>> answer;
    // A request the API refuses to start returns its error at once, without turning the loop.
    if (auto started =
            api("tallyhour.a").request(std::move(request), [&](auto got) { answer = std::move(got); });
        !started)
      return std::unexpected(started.error());
    EXPECT_TRUE(turnUntil([&] { return answer.has_value(); }));
    return answer.value_or(fail("no answer"));
  }

  // Members are destroyed in reverse order: the registry goes first, then the pool stops, and only
  // then do the loop, the folder and the server go.
  test::HttpsServer server;
  tallyhour::testing::TempDir downloads;
  testing::QueueLoop loop;
  // One thread, so jobs run in the order submitted; the switch-off tests depend on this.
  WorkerPool pool{1};
  std::unique_ptr<PluginRegistry> registry;
};

TEST_F(PluginServicesShell, ARequestRunsOnAWorkerAndAnswersOnTheLoop)
{
  PluginHttpRequest request = test::testServerRequest("/echo?q=1");
  request.method = "POST";
  request.headers = {{"X-Plugin", "a"}};
  request.body = "hello";
  request.textBody = true;
  const auto response = fetch(request);
  ASSERT_TRUE(response) << response.error().code;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->header("X-Test-Server"), "yes");
  const Json echoed = Json::parse(response->body);
  EXPECT_EQ(echoed["method"], "POST");
  EXPECT_EQ(echoed["url"], "/echo?q=1");
  // The echo reports header names in lower case, so the request's "X-Plugin" is looked up as
  // "x-plugin".
  EXPECT_EQ(echoed["headers"]["x-plugin"], "a");
  EXPECT_EQ(echoed["body"], "hello");
}

TEST_F(PluginServicesShell, AGitReadRunsOnAWorkerAndAnswersOnTheLoopWithTheReadersCodes)
{
  const auto read = [&](Json request) {
    std::optional<Result<Json>> answer;
    EXPECT_TRUE(
        api("tallyhour.a").readGitLog(std::move(request), [&](auto got) { answer = std::move(got); }));
    // Checked right after the call to show the answer is not delivered synchronously.
    EXPECT_FALSE(answer) << "the answer waits for the loop";
    EXPECT_TRUE(turnUntil([&] { return answer.has_value(); }));
    return answer.value_or(fail("no answer"));
  };
  // The temporary folder exists but is not a git repository, which gives notARepository; a path
  // under it that does not exist gives notFound.
  const std::string root = downloads.path().string();
  EXPECT_EQ(read({{"repoPath", root}, {"since", "2026-03-16"}, {"until", "2026-03-22"}}).error().code,
            "notARepository");
  EXPECT_EQ(
      read({{"repoPath", root + "/missing"}, {"since", "2026-03-16"}, {"until", "2026-03-22"}}).error().code,
      "notFound");
  // A date in another format and a repoPath that is a number are both refused as invalidRequest.
  EXPECT_EQ(read({{"repoPath", root}, {"since", "16.03.2026"}, {"until", "2026-03-22"}}).error().code,
            "invalidRequest");
  EXPECT_EQ(read({{"repoPath", 5}}).error().code, "invalidRequest");
  EXPECT_TRUE(api("tallyhour.a").canReadGitLog());
}

TEST_F(PluginServicesShell, LimitsAndRedirectsComeBackAsTheConnectorsGiveThem)
{
  // A 300 ms limit against the slow endpoint gives timeout. A 1000-byte cap against a 100000-byte
  // body gives tooLarge. A plain http URL gives invalidTarget.
  PluginHttpRequest slow = test::testServerRequest("/slow");
  slow.timeout = milliseconds(300);
  PluginHttpRequest large = test::testServerRequest("/size?bytes=100000");
  large.maxBodyBytes = 1000;
  PluginHttpRequest plain = test::testServerRequest("/echo");
  plain.url = std::string("http://") + test::testApiHost + "/echo";
  const std::pair<PluginHttpRequest, const char*> failures[] = {
      {slow, "timeout"}, {large, "tooLarge"}, {plain, "invalidTarget"}};
  for (const auto& [request, code] : failures) {
    const auto response = fetch(request);
    ASSERT_FALSE(response) << code;
    EXPECT_EQ(response.error().code, code);
  }
  // The redirect is not followed: the 302 comes back with its own Location header and body.
  const auto redirect = fetch(test::testServerRequest("/redirect"));
  ASSERT_TRUE(redirect) << redirect.error().code;
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(redirect->header("Location"), "https://other.tallyhour.test/landing");
  EXPECT_EQ(redirect->body, "moved");
}

TEST_F(PluginServicesShell, TheAnswerForAPluginSwitchedOffMeanwhileNeverRuns)
{
  bool answeredA = false;
  bool answeredB = false;
  ASSERT_TRUE(api("tallyhour.a").request(test::testServerRequest("/echo"), [&](auto) { answeredA = true; }));
  // Switched off while a's exchange is still queued or running on the worker.
  ASSERT_TRUE(registry->switchPlugin("tallyhour.a", false));
  // Queued behind a's on the one worker, so posted after it: once b has its answer, a's has been
  // through the loop.
  ASSERT_TRUE(api("tallyhour.b").request(test::testServerRequest("/echo"), [&](auto) { answeredB = true; }));
  ASSERT_TRUE(turnUntil([&] { return answeredB; }));
  // Drains whatever is still queued, so a late callback of a would have run before the check.
  while (loop.runOne()) {
  }
  EXPECT_FALSE(answeredA);
}

TEST_F(PluginServicesShell, AnAnswerArrivingAfterTheRegistryWentIsDropped)
{
  bool answered = false;
  ASSERT_TRUE(api("tallyhour.a").request(test::testServerRequest("/echo"), [&](auto) { answered = true; }));
  // The registry is destroyed while a's exchange is in flight.
  registry.reset();
  pool.stop(); // waits for the running exchange: its answer is posted
  while (loop.runOne()) {
  }
  EXPECT_FALSE(answered);
}

// The timers run on the GLib loop the window runs on.
TEST_F(PluginServicesShell, TimersTickOnTheMainLoopAndStopWithTheirPlugin)
{
  // Ticks are counted until three and stopped within one main-context iteration; each blocking
  // iteration waits for the next source.
  int ticksA = 0;
  bool onceB = false;
  ASSERT_TRUE(api("tallyhour.a").timers().every(milliseconds(10), [&] { ++ticksA; }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ticksA < 3 && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(ticksA, 3);
  ASSERT_TRUE(registry->switchPlugin("tallyhour.a", false));
  // Ten of a's intervals: a timer of a still running would have ticked by then.
  ASSERT_TRUE(api("tallyhour.b").timers().after(milliseconds(100), [&] { onceB = true; }));
  while (!onceB && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(onceB);
  // Still three: switching a off stopped its repeating timer.
  EXPECT_EQ(ticksA, 3);
}

TEST_F(PluginServicesShell, DownloadsTakeAFreeNameAndOnlyTheyAreOpened)
{
  const auto first = api("tallyhour.a").downloads().save("report.pdf", "%PDF-1");
  // The "../" is not honoured: the file lands in the Downloads folder. Since report.pdf already
  // exists, it takes the name "report (2).pdf".
  const auto second = api("tallyhour.a").downloads().save("../report.pdf", "%PDF-2");
  ASSERT_TRUE(first && second);
  const auto folder = downloads.path() / "Downloads";
  EXPECT_EQ(*first, (folder / "report.pdf").string());
  EXPECT_EQ(*second, (folder / "report (2).pdf").string());
  std::ifstream written(*second);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "%PDF-2");

  // A real file beside the Downloads folder, and a symlink inside the folder pointing at it; both
  // must be refused.
  std::ofstream(downloads.path() / "outside.pdf") << "%PDF";
  std::filesystem::create_symlink(downloads.path() / "outside.pdf", folder / "link.pdf");
  // With opens the open succeeds even though its first launcher is "false"; with fails, which has
  // only "false", it reports openFailed.
  const Launcher opens[] = {{"false", {}}, {"true", {}}};
  const Launcher fails[] = {{"false", {}}};
  struct Case {
    std::span<const Launcher> launchers;
    std::string path;
    const char* outcome;
  };
  // Only a file really inside the folder opens. A path outside it, a link leading out, a missing
  // file and a bare relative name all come back as notFound.
  const Case cases[] = {
      {opens, *first, "opened"},
      {fails, *first, "openFailed"},
      {opens, (downloads.path() / "outside.pdf").string(), "notFound"},
      {opens, (folder / "link.pdf").string(), "notFound"},
      {opens, (folder / "missing.pdf").string(), "notFound"},
      {opens, "report.pdf", "notFound"},
  };
  for (const auto& [launchers, path, outcome] : cases) {
    start(launchers);
    std::optional<std::string> answer;
    ASSERT_TRUE(api("tallyhour.a").downloads().open(path, [&](Result<void> opened) {
      answer = opened ? "opened" : opened.error().code;
    }));
    ASSERT_TRUE(turnUntil([&] { return answer.has_value(); })) << path;
    EXPECT_EQ(*answer, outcome) << path;
  }
}

} // namespace
} // namespace tallyhour::shell
