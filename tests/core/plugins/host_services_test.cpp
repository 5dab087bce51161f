/*
 * Tests the plugin registry's host services: HTTP requests, timers, per-plugin keys in two
 * key-value stores, downloads, device secrets, application calls, calendar pushes that answer
 * later, and the mail compose hand-off. The fixture builds a PluginHost whose callbacks record
 * each call in a field and keep its completion callback, so a test decides when and how every
 * operation finishes. SteppedTimers gives the timer service a clock that only the test moves.
 * `start()` must run before `api()` or `diagnostics()`, since both dereference the registry it
 * creates.
 */
#include "core/plugins/registry.hpp"

#include "store_fixture.hpp"

#include <map>
#include <stdexcept>

namespace tallyhour {
namespace {

using Ms = std::chrono::milliseconds;

// A host's loop with a clock the test moves: due timers fire in order as time passes.
class SteppedTimers {
public:
  // One scheduled timer. `due` is an absolute time on the stepped clock, `delay` is added to it
  // after each firing, and `stopped` marks the entry for removal at the next scan in `advance`.
  struct Entry {
    std::chrono::milliseconds due;
    std::chrono::milliseconds delay;
    bool repeat;
    std::function<void()> tick;
    bool stopped = false;
  };
  // Given back to the registry for each started timer. Destroying it stops the timer, so dropping
  // a handle cancels it. The entry is shared so it stays valid while `advance` still holds it.
  class Handle final : public HostTimer {
  public:
    explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    // Only sets the flag; `advance` does the removal, so a handle destroyed inside a tick never
    // changes `entries_` while the loop is using it.
    ~Handle() override { entry_->stopped = true; }

  private:
    std::shared_ptr<Entry> entry_;
  };

  std::unique_ptr<HostTimer> start(std::chrono::milliseconds delay, bool repeat, std::function<void()> tick)
  {
    // Due time is counted from the current stepped time: at `now_` 100 with delay 50 the entry is
    // due at 150. A zero delay is due at once but fires only at the next `advance`.
    auto entry = std::make_shared<Entry>(Entry{now_ + delay, delay, repeat, std::move(tick)});
    entries_.push_back(entry);
    return std::make_unique<Handle>(entry);
  }

  // Fires, in due order, every timer due up to `now_ + by`. The clock moves to each due time
  // before that tick, so a timer started inside a tick is scheduled from that moment.
  void advance(std::chrono::milliseconds by)
  {
    const auto until = now_ + by;
    for (;;) {
      // Runs on every pass, so a timer stopped by an earlier tick in the same call never fires
      // again.
      std::erase_if(entries_, [](const auto& entry) { return entry->stopped; });
      // `min_element` returns the first of equal elements, so timers due at the same time fire in
      // the order they were started.
      const auto next = std::ranges::min_element(entries_, {}, [](const auto& entry) { return entry->due; });
      // `>` rather than `>=`: a timer due exactly at the end of the window still fires. For
      // example, a 100 ms timer fires during `advance(Ms(100))`.
      if (next == entries_.end() || (*next)->due > until)
        break;
      // A copy rather than the iterator: a tick that starts a timer can reallocate `entries_`, and
      // a tick that drops its handle releases its reference.
      const std::shared_ptr<Entry> entry = *next; // kept while its tick runs, as the loop keeps it
      now_ = entry->due;
      // Rescheduled before the tick runs. A repeating 100 ms timer due at 100 is next due at 200,
      // even if the tick throws.
      entry->due += entry->delay;
      entry->tick();
      // A one-shot timer stops after its single tick. It is erased on the next pass and no longer
      // counted by `running()`.
      if (!entry->repeat)
        entry->stopped = true;
    }
    // The clock ends at the end of the window even when no timer was due at that moment.
    now_ = until;
  }

  // Timers still running.
  std::size_t running() const
  {
    // Entries stopped by a handle but not yet erased by `advance` are left out of the count.
    return static_cast<std::size_t>(
        std::ranges::count_if(entries_, [](const auto& entry) { return !entry->stopped; }));
  }

private:
  std::chrono::milliseconds now_{0};
  std::vector<std::shared_ptr<Entry>> entries_;
};

// Builds a manifest with one panel and no code. Top-level keys of `extra` overwrite those of the
// same name. Passing `panels`, for example, replaces the whole panel list.
PluginManifest namedPlugin(std::string id, Json extra = Json::object())
{
  Json manifest = {{"id", std::move(id)},
                   {"name", "Plugin"},
                   {"version", "1.0.0"},
                   {"panels", {{{"id", "main"}, {"title", "Main"}, {"view", "MainPanel"}}}}};
  manifest.update(extra);
  return PluginManifest{std::move(manifest), {}};
}

class PluginHostServicesTest : public testing::StoreFixture {
protected:
  // Every test starts with a store holding a single project.
  void SetUp() override
  {
    StoreFixture::SetUp();
    load(R"({"projects": [{"id": "p1", "name": "Website"}]})");
  }

  // The callbacks record their arguments in the fixture's fields. Completion callbacks are stored
  // rather than called, so the test can finish, fail or never finish each operation.
  PluginHost fullHost()
  {
    PluginHost host;
    host.openPanel = [this](std::string_view pluginId, std::string_view panelId, const Json& params) {
      opened.push_back(Json{{"key", std::string(pluginId) + ":" + std::string(panelId)}, {"params", params}});
    };
    host.createBackup = [this](bool credentials, std::function<void(Result<Json>)> done) {
      backupAsked.push_back(credentials);
      // Only the latest backup callback is kept; a second backup request replaces the first one's
      // callback.
      backupDone = std::move(done);
    };
    host.clearAll = [this]() -> Result<void> {
      ++cleared;
      return {};
    };
    // Flush callbacks are queued; tests call them to mimic the page having been drawn.
    host.flushUi = [this](std::function<void()> done) { flushes.push_back(std::move(done)); };
    host.composeEnded = [this](std::string_view providerKey, const Json& returnParams) {
      composesEnded.push_back(Json{{"key", providerKey}, {"returnParams", returnParams}});
    };
    PluginServices& services = host.services;
    // The request is not answered here; its callback waits in `pending` until `answer` is called.
    services.fetch = [this](PluginHttpRequest request, PluginHttpDone done) {
      fetched.push_back(request.url);
      pending.push_back(std::move(done));
    };
    services.startTimer = [this](std::chrono::milliseconds delay, bool repeat, std::function<void()> tick) {
      return timers.start(delay, repeat, std::move(tick));
    };
    // Always succeeds here, handing out the fixture's own settings store.
    services.settingsStore = [this]() -> Result<KeyValueStore*> { return &settings; };
    services.temporaryStore = [this] { return &temporary; };
    // Read when the host is built, so a test that changes `suffix` must call `start()` afterwards.
    services.workspaceKeySuffix = suffix;
    services.saveDownload = [this](std::string_view fileName, std::string_view bytes) -> Result<std::string> {
      saved[std::string(fileName)] = std::string(bytes);
      // The returned path is what a plugin later passes to `open`.
      return "/downloads/" + std::string(fileName);
    };
    services.openFile = [this](std::string path, std::function<void(Result<void>)> done) {
      openedFiles.push_back(path);
      openDone = std::move(done);
    };
    // Reads `encrypted` at each call, so a test can switch encryption after the registry has
    // started.
    services.encryptedStorage = [this] { return encrypted; };
    return host;
  }

  // `tallyhour.a` and `tallyhour.b` are on; `tallyhour.a.nested` continues a's id.
  PluginRegistry& start(std::vector<PluginManifest> plugins = {}, std::optional<PluginHost> host = {})
  {
    // The default plugin set. `tallyhour.a.nested` has a's id followed by a dot, which the key
    // tests use to check that the two plugins' keys stay apart.
    if (plugins.empty()) {
      plugins.push_back(namedPlugin("tallyhour.a"));
      plugins.push_back(namedPlugin("tallyhour.b"));
      plugins.push_back(namedPlugin("tallyhour.a.nested"));
    }
    // Replaces any earlier registry. Passing `PluginHost{}` gives a host with no functions;
    // otherwise the full recording host is used.
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, host ? *host : fullHost()},
        std::move(plugins));
    return *registry;
  }

  // `value()` throws when the registry has no API for the id, which fails the test.
  PluginApi& api(std::string_view id) { return *registry->getPluginApi(id).value(); }

  // Answers the oldest pending request.
  void answer(Result<PluginHttpResponse> response)
  {
    // Requires at least one pending request. The callback is taken out before it runs, so a
    // request it makes is queued behind the others.
    auto done = std::move(pending.front());
    pending.erase(pending.begin());
    done(std::move(response));
  }

  std::vector<std::string> diagnostics() const
  {
    std::vector<std::string> messages;
    // Each diagnostic becomes "plugin id: message", the form the tests compare against.
    for (const auto& diagnostic : registry->getDiagnostics())
      messages.push_back(diagnostic.pluginId + ": " + diagnostic.message);
    return messages;
  }

  // Members are destroyed in reverse order, so `registry`, declared last, goes before the timers,
  // stores and callbacks it was given.
  SteppedTimers timers;
  SessionStore settings;
  SessionStore temporary;
  std::string suffix;
  bool encrypted = false;
  std::vector<std::string> fetched;
  std::vector<PluginHttpDone> pending;
  std::vector<Json> opened;
  std::vector<bool> backupAsked;
  std::function<void(Result<Json>)> backupDone;
  int cleared = 0;
  std::vector<std::function<void()>> flushes;
  std::vector<Json> composesEnded;
  std::map<std::string, std::string> saved;
  std::vector<std::string> openedFiles;
  std::function<void(Result<void>)> openDone;
  std::unique_ptr<PluginRegistry> registry;
};

// A request with only its URL set.
PluginHttpRequest get(std::string url)
{
  PluginHttpRequest request;
  request.url = std::move(url);
  return request;
}

// ---- requests

TEST_F(PluginHostServicesTest, ARequestsAnswerOrFailureReachesThePlugin)
{
  start();
  std::vector<std::string> received;
  // Turns each result into "status body" or, on failure, the error code.
  const auto record = [&](Result<PluginHttpResponse> response) {
    received.push_back(response ? std::to_string(response->status) + " " + response->body
                                : response.error().code);
  };
  ASSERT_TRUE(api("tallyhour.a").request(get("https://one.test/"), record));
  ASSERT_TRUE(api("tallyhour.a").request(get("https://two.test/"), record));
  // The host receives both requests at once and in order; neither callback has run yet.
  EXPECT_EQ(fetched, (std::vector<std::string>{"https://one.test/", "https://two.test/"}));
  EXPECT_TRUE(received.empty());
  // `answer` resolves the oldest request first, so the 200 response belongs to one.test and the
  // timeout to two.test.
  answer(PluginHttpResponse{200, {{"content-type", "text/plain"}}, "hello"});
  answer(std::unexpected(Error{"timeout", "", {}}));
  EXPECT_EQ(received, (std::vector<std::string>{"200 hello", "timeout"}));
}

TEST_F(PluginHostServicesTest, AResponseFindsItsHeadersInAnyLetterCase)
{
  // Header names are stored in lower case. Lookups ignore letter case, and with a repeated name
  // the first value is returned.
  const PluginHttpResponse response{
      302, {{"location", "https://elsewhere.test/"}, {"x-a", "1"}, {"x-a", "2"}}, ""};
  EXPECT_EQ(response.header("Location"), "https://elsewhere.test/");
  EXPECT_EQ(response.header("X-A"), "1");
  EXPECT_EQ(response.header("x-b"), std::nullopt);
}

TEST_F(PluginHostServicesTest, ServicesRefuseWithoutTheHostsFunctionOrWhileThePluginIsOff)
{
  // An empty host, so every service lacks its function; the second plugin is off by default.
  start({namedPlugin("tallyhour.a"), namedPlugin("tallyhour.off", {{"enabledByDefault", false}})},
        PluginHost{});
  PluginApi& bare = api("tallyhour.a");
  PluginApi& off = api("tallyhour.off");
  // A generic no-op that fits any callback signature the services take.
  const auto nothing = [](auto&&...) {};
  struct Case {
    const char* what;
    std::optional<Error> refusal;
    const char* code;
  };
  // A call that wrongly succeeds becomes `nullopt`, which the `ASSERT_TRUE` below reports under
  // the case's name.
  const auto refusalOf = [](const auto& result) {
    return result ? std::nullopt : std::optional(result.error());
  };
  // The three app services share one code. For the plugin that is off, `pluginInactive` is
  // expected even though the host also lacks the functions.
  const Case cases[] = {
      {"request", refusalOf(bare.request(get("https://a.test/"), nothing)), "plugin-requests-unavailable"},
      {"timer", refusalOf(bare.timers().every(std::chrono::seconds(1), [] {})), "plugin-timers-unavailable"},
      {"settings key", refusalOf(bare.settingsKeys().set("x", "1")), "plugin-keys-unavailable"},
      {"temporary key", refusalOf(bare.temporaryKeys().set("x", "1")), "plugin-keys-unavailable"},
      {"download", refusalOf(bare.downloads().save("a.txt", "x")), "plugin-downloads-unavailable"},
      {"open", refusalOf(bare.downloads().open("/downloads/a.txt", nothing)), "plugin-downloads-unavailable"},
      {"secrets", refusalOf(bare.secrets().set(Json::object())), "device-secrets-unavailable"},
      {"backup", refusalOf(bare.app().createBackup(false, nothing)), "appApiUnavailable"},
      {"clear", refusalOf(bare.app().clearAll()), "appApiUnavailable"},
      {"flush", refusalOf(bare.app().flushUi([] {})), "appApiUnavailable"},
      {"request while off", refusalOf(off.request(get("https://a.test/"), nothing)), "pluginInactive"},
      {"timer while off", refusalOf(off.timers().after(std::chrono::seconds(1), [] {})), "pluginInactive"},
      {"key while off", refusalOf(off.settingsKeys().get("x")), "pluginInactive"},
  };
  // Every refusal must also carry a message, not just a code.
  for (const auto& [what, refusal, code] : cases) {
    ASSERT_TRUE(refusal) << what;
    EXPECT_EQ(refusal->code, code) << what;
    EXPECT_FALSE(refusal->message.empty()) << what;
  }
}

// ---- switching off

TEST_F(PluginHostServicesTest, SwitchingAPluginOffDropsItsAnswersAndStopsItsTimers)
{
  start();
  struct Case {
    const char* how;
    std::function<void()> switchOff;
  };
  // Each way of switching the plugin off must give the same result.
  const Case cases[] = {
      {"the plugin list", [&] { ASSERT_TRUE(registry->switchPlugin("tallyhour.a", false)); }},
      {"another plugin's API",
       [&] { ASSERT_TRUE(api("tallyhour.b").setPluginEnabled("tallyhour.a", false)); }},
      // A restore or another window: the application reports every change of the store.
      {"the store",
       [&] {
         // Changing the store alone is not noticed until the registry is told to check for plugins
         // that are off.
         ASSERT_TRUE(store->setPluginEnabled("tallyhour.a", false));
         registry->stopInactivePlugins();
       }},
  };
  for (const auto& [how, switchOff] : cases) {
    // Each case starts with a enabled; the previous case left it re-enabled through the store.
    ASSERT_TRUE(store->setPluginEnabled("tallyhour.a", true)) << how;
    int answers = 0;
    int ticks = 0;
    int othersTicks = 0;
    ASSERT_TRUE(api("tallyhour.a").request(get("https://a.test/"), [&](auto) { ++answers; })) << how;
    ASSERT_TRUE(api("tallyhour.a").timers().every(Ms(100), [&] { ++ticks; })) << how;
    // A pending debounced call must also be cancelled by the switch.
    ASSERT_TRUE(api("tallyhour.a").timers().debounce("save", Ms(50), [&] { ++ticks; })) << how;
    ASSERT_TRUE(api("tallyhour.b").timers().every(Ms(100), [&] { ++othersTicks; })) << how;
    switchOff();
    // Back on before the answer arrives: it belongs to the earlier session all the same.
    ASSERT_TRUE(store->setPluginEnabled("tallyhour.a", true)) << how;
    registry->stopInactivePlugins();
    // b's timer, started at the current time, is due every 100 ms through the end of the second,
    // so it ticks 10 times while a's timers tick none.
    timers.advance(std::chrono::seconds(1));
    // Answers the request from the earlier session. Its callback must not run.
    answer(PluginHttpResponse{200, {}, "late"});
    EXPECT_EQ(answers, 0) << how;
    EXPECT_EQ(ticks, 0) << how;
    EXPECT_EQ(othersTicks, 10) << how;
    // The plugin starts afresh.
    ASSERT_TRUE(api("tallyhour.a").request(get("https://a.test/"), [&](auto) { ++answers; })) << how;
    answer(PluginHttpResponse{200, {}, ""});
    EXPECT_EQ(answers, 1) << how;
    // Switching b off stops its timer, so the next case counts from zero; it is re-enabled through
    // the store only.
    registry->switchPlugin("tallyhour.b", false).value();
    ASSERT_TRUE(store->setPluginEnabled("tallyhour.b", true));
  }
}

// Here the registry is never told about the store change; the plugin is found off when its answer
// or tick arrives.
TEST_F(PluginHostServicesTest, AnAnswerForAPluginFoundOffWhenItArrivesIsDropped)
{
  start();
  int calls = 0;
  ASSERT_TRUE(api("tallyhour.a").request(get("https://a.test/"), [&](auto) { ++calls; }));
  ASSERT_TRUE(api("tallyhour.a").timers().every(Ms(100), [&] { ++calls; }));
  ASSERT_TRUE(store->setPluginEnabled("tallyhour.a", false));
  answer(PluginHttpResponse{200, {}, ""});
  timers.advance(std::chrono::seconds(1));
  EXPECT_EQ(calls, 0);
  // By the end no timer of the plugin is still held.
  EXPECT_EQ(timers.running(), 0U);
}

// Once the registry is destroyed, callbacks the host still holds must do nothing when called.
TEST_F(PluginHostServicesTest, NothingOfAPluginRunsOnceTheRegistryIsGone)
{
  start();
  int calls = 0;
  ASSERT_TRUE(api("tallyhour.a").request(get("https://a.test/"), [&](auto) { ++calls; }));
  ASSERT_TRUE(api("tallyhour.a").timers().every(Ms(10), [&] { ++calls; }));
  ASSERT_TRUE(api("tallyhour.a").app().flushUi([&] { ++calls; }));
  registry.reset();
  // Destroying the registry releases every timer handle at once, before any time passes.
  EXPECT_EQ(timers.running(), 0U);
  answer(PluginHttpResponse{200, {}, ""});
  // The flush callback the host kept is called after the registry is gone.
  flushes.front()();
  timers.advance(std::chrono::seconds(1));
  EXPECT_EQ(calls, 0);
}

// ---- timers

TEST_F(PluginHostServicesTest, TimersTickRepeatFireOnceAndDebounce)
{
  // Timeline: ticks at 100, 200 and 300; the one-shot at 150. "save 1" was due at 120 but is
  // replaced at 100 by "save 2", now due at 220. That gives tick, once, tick, save 2, tick.
  start();
  std::vector<std::string> fired;
  auto& pluginTimers = api("tallyhour.a");
  const auto repeating = pluginTimers.timers().every(Ms(100), [&] { fired.push_back("tick"); });
  ASSERT_TRUE(repeating);
  ASSERT_TRUE(pluginTimers.timers().after(Ms(150), [&] { fired.push_back("once"); }));
  ASSERT_TRUE(pluginTimers.timers().debounce("save", Ms(120), [&] { fired.push_back("save 1"); }));
  timers.advance(Ms(100));
  ASSERT_TRUE(pluginTimers.timers().debounce("save", Ms(120), [&] { fired.push_back("save 2"); }));
  timers.advance(Ms(200));
  EXPECT_EQ(fired, (std::vector<std::string>{"tick", "once", "tick", "save 2", "tick"}));
  // Cancels by the value `every` returned.
  pluginTimers.timers().cancel(*repeating);
  fired.clear();
  // A full second with nothing left to fire: the repeating timer is cancelled and the others were
  // one-shot.
  timers.advance(std::chrono::seconds(1));
  EXPECT_TRUE(fired.empty());
  // One-shot timers let go of their handle once they fired.
  EXPECT_EQ(timers.running(), 0U);
}

TEST_F(PluginHostServicesTest, ATimerThatFailsIsRecordedAndKeepsTicking)
{
  start();
  int ticks = 0;
  // Only the first tick throws. The failure is caught and recorded, and the timer keeps its
  // schedule: two ticks in 200 ms.
  ASSERT_TRUE(api("tallyhour.a").timers().every(Ms(100), [&] {
    if (++ticks == 1)
      throw std::runtime_error("broken tick");
  }));
  timers.advance(Ms(200));
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(diagnostics(), (std::vector<std::string>{"tallyhour.a: Timer failed: broken tick"}));
}

TEST_F(PluginHostServicesTest, TimerLengthsOutsideTheLoopsRangeAreRefused)
{
  start();
  auto pluginTimers = api("tallyhour.a").timers();
  // 9 ms is refused for a repeating timer and 25 days as too long; a negative delay is refused
  // too.
  EXPECT_EQ(pluginTimers.every(Ms(9), [] {}).error().code, "invalidTimer");
  EXPECT_EQ(pluginTimers.every(std::chrono::days(25), [] {}).error().code, "invalidTimer");
  EXPECT_EQ(pluginTimers.after(Ms(-1), [] {}).error().code, "invalidTimer");
  // A zero delay is accepted. It stays running until the clock is advanced.
  EXPECT_TRUE(pluginTimers.after(Ms(0), [] {}));
  EXPECT_EQ(timers.running(), 1U);
}

// ---- settings-store and temporary-store keys

TEST_F(PluginHostServicesTest, KeysAreThePluginsOwnInBothStores)
{
  // Two passes, without and with a workspace suffix. The stores are emptied and the registry
  // rebuilt each time, because the host reads `suffix` when it is built.
  for (const char* workspaceSuffix : {"", "@w2"}) {
    suffix = workspaceSuffix;
    settings = SessionStore();
    temporary = SessionStore();
    start();
    for (auto store : {PluginApi::Keys::Store::settings, PluginApi::Keys::Store::temporary}) {
      SessionStore& backing = store == PluginApi::Keys::Store::settings ? settings : temporary;
      // Keys that must not be touched or listed: an application key sharing the `tallyhour.`
      // prefix, and a's key for another workspace.
      ASSERT_TRUE(backing.set("tallyhour.backupFolder", "/backups"));
      ASSERT_TRUE(backing.set("tallyhour.a.cache@other", "another workspace's"));
      PluginApi::Keys a(api("tallyhour.a"), store);
      PluginApi::Keys b(api("tallyhour.b"), store);
      PluginApi::Keys nested(api("tallyhour.a.nested"), store);
      ASSERT_TRUE(a.set("cache", "mine"));
      ASSERT_TRUE(a.set("caldav.credentials", "{}"));
      ASSERT_TRUE(nested.set("x", "nested"));
      // Stored under plugin id, a dot, the name, then the workspace suffix, e.g.
      // `tallyhour.a.cache@w2`.
      EXPECT_EQ(backing.get("tallyhour.a.cache" + suffix).value(), "mine") << suffix;
      EXPECT_EQ(a.get("cache").value(), "mine");
      EXPECT_EQ(b.get("cache").value(), std::nullopt);
      // Only a's own names for this workspace, with the prefix and suffix removed; nested's `x`
      // and the `@other` key are not listed.
      EXPECT_EQ(a.names().value(), (std::vector<std::string>{"cache", "caldav.credentials"})) << suffix;
      ASSERT_TRUE(a.remove("cache"));
      EXPECT_EQ(a.get("cache").value(), std::nullopt);
      // Removing a's key leaves the application's key alone, and nested's key is still its own.
      EXPECT_EQ(backing.get("tallyhour.backupFolder").value(), "/backups");
      EXPECT_EQ(nested.get("x").value(), "nested");
    }
  }
}

TEST_F(PluginHostServicesTest, KeyNamesThatCouldReachOtherKeysAreRefused)
{
  start();
  auto keys = api("tallyhour.a").settingsKeys();
  // Refused: empty, a space, the workspace separator `@`, path characters, a name of 201
  // characters, and names beginning with `nested`, which would build keys under
  // `tallyhour.a.nested`, the nested plugin's prefix.
  for (const std::string& name : std::vector<std::string>{"", "a b", "x@w2", "../x", "a/b", "nested",
                                                          "nested.x", std::string(201, 'k')}) {
    const auto set = keys.set(name, "v");
    ASSERT_FALSE(set) << name;
    EXPECT_EQ(set.error().code, "invalidKeyName") << name;
  }
  // No refused name reached the store.
  EXPECT_TRUE(settings.keys("").value().empty());
  // `nestedness` gives `tallyhour.a.nestedness`, which is not under `tallyhour.a.nested.`, so it
  // is accepted.
  EXPECT_TRUE(keys.set("nestedness", "v"));
}

// ---- downloads and device secrets

TEST_F(PluginHostServicesTest, DownloadsAreSavedAndOpenedThroughTheHost)
{
  start();
  auto downloads = api("tallyhour.a").downloads();
  // The path comes from the host's `saveDownload`, and the bytes reach it unchanged.
  EXPECT_EQ(downloads.save("report.pdf", "%PDF").value(), "/downloads/report.pdf");
  EXPECT_EQ(saved["report.pdf"], "%PDF");
  std::optional<Result<void>> opened;
  ASSERT_TRUE(downloads.open("/downloads/report.pdf", [&](Result<void> done) { opened = done; }));
  EXPECT_EQ(openedFiles, (std::vector<std::string>{"/downloads/report.pdf"}));
  // The host's failure reaches the plugin's callback with its code unchanged.
  openDone(fail("openFailed"));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->error().code, "openFailed");
}

TEST_F(PluginHostServicesTest, DeviceSecretsAreKeptOnlyWhileTheStateIsEncrypted)
{
  start();
  auto secrets = api("tallyhour.a").secrets();
  // Not allowed while the state is unencrypted; `set` then refuses with its own code.
  EXPECT_FALSE(secrets.allowed());
  EXPECT_EQ(secrets.set(Json{{"token", "t"}}).error().code, "device-secrets-not-allowed");
  encrypted = true;
  ASSERT_TRUE(secrets.allowed());
  ASSERT_TRUE(secrets.set(Json{{"token", "t"}}));
  EXPECT_EQ(secrets.get().value(), Json({{"token", "t"}}));
  // Another plugin sees only an empty object.
  EXPECT_EQ(api("tallyhour.b").secrets().get().value(), Json::object());
  // The secrets are kept in the plugin's settings in the store, under `deviceSecrets`.
  EXPECT_EQ(store->getPluginSettings("tallyhour.a").value()["deviceSecrets"], Json({{"token", "t"}}));
  encrypted = false;
  // Once the state is unencrypted, reading gives an empty object, yet the first `remove` still
  // reports that something was removed; the second finds nothing.
  EXPECT_EQ(secrets.get().value(), Json::object());
  EXPECT_EQ(secrets.remove().value(), true);
  EXPECT_EQ(secrets.remove().value(), false);
}

// ---- the application

TEST_F(PluginHostServicesTest, BackupsClearingAndWaitingForThePageGoThroughTheHost)
{
  start();
  auto app = api("tallyhour.a").app();
  std::optional<Json> document;
  // The credentials flag is passed through to the host unchanged.
  ASSERT_TRUE(app.createBackup(true, [&](Result<Json> made) { document = made.value(); }));
  EXPECT_EQ(backupAsked, (std::vector<bool>{true}));
  // The host's document is handed to the plugin's callback unchanged.
  backupDone(Json{{"format", 1}});
  EXPECT_EQ(document, Json({{"format", 1}}));
  bool drawn = false;
  ASSERT_TRUE(app.flushUi([&] { drawn = true; }));
  // The callback waits until the host has flushed.
  EXPECT_FALSE(drawn);
  flushes.front()();
  EXPECT_TRUE(drawn);
  ASSERT_TRUE(app.clearAll());
  EXPECT_EQ(cleared, 1);
}

// ---- a push that waits for the plugin's requests

class DeferredPush : public PluginHostServicesTest {
protected:
  // A calendar sync whose push answers once its request is answered.
  void startWithSync()
  {
    // A calendar sync plugin whose other functions return empty objects; only its push does real
    // work.
    auto sync = namedPlugin("tallyhour.remote", {{"calendarSync", {{"label", "Push week"}}}});
    const ProviderFunction nothing = [](const Json&, PluginApi&) -> Result<Json> { return Json::object(); };
    sync.code.calendarSync = {{"availability", nothing}, {"statusForEntries", nothing}};
    sync.code.calendarSyncPushLater = [](const Json& ids, PluginApi& api, ProviderReply reply) {
      // Empty ids throw inside the push; the last test checks how the throw is answered.
      if (ids.empty())
        throw std::runtime_error("nothing to push");
      // The push answers only from the request's callback, so the registry's reply waits for
      // `answer`.
      auto sent =
          api.request(get("https://remote.test/worklogs"), [reply](Result<PluginHttpResponse> response) {
            if (!response)
              return reply(std::unexpected(response.error()));
            // A 201 counts as done; any other status answers 0.
            reply(Json{{"done", response->status == 201 ? 1 : 0}});
          });
      // A refused request is answered at once so the push is not left waiting.
      if (!sent)
        reply(std::unexpected(sent.error()));
    };
    std::vector<PluginManifest> plugins;
    plugins.push_back(std::move(sync));
    start(std::move(plugins));
  }

  void push(const Json& ids)
  {
    // Every reply the registry gives is collected in order.
    registry->calendarSyncPush(ids, [this](Result<Json> answer) { answers.push_back(std::move(answer)); });
  }

  std::vector<Result<Json>> answers;
};

TEST_F(DeferredPush, ThePushAnswersOnceTheRequestDid)
{
  startWithSync();
  push({"e1"});
  EXPECT_TRUE(answers.empty());
  answer(PluginHttpResponse{201, {}, ""});
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0].value(), Json({{"done", 1}}));
  push({"e1"});
  answer(std::unexpected(Error{"timeout", "", {}}));
  EXPECT_EQ(answers[1].error().code, "timeout");
  // Only the failed push is recorded as a diagnostic; the successful one leaves none.
  EXPECT_EQ(diagnostics(),
            (std::vector<std::string>{"tallyhour.remote: calendarSync pushEntries failed: timeout"}));
}

TEST_F(DeferredPush, APushIsRefusedWhenItsPluginGoesBeforeItAnswered)
{
  startWithSync();
  push({"e1"});
  // Switching the plugin off answers the waiting push at once with `pluginInactive`; the response
  // that arrives later is dropped.
  ASSERT_TRUE(registry->switchPlugin("tallyhour.remote", false));
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0].error().code, "pluginInactive");
  answer(PluginHttpResponse{201, {}, ""});
  EXPECT_EQ(answers.size(), 1U) << "answered once";

  ASSERT_TRUE(registry->switchPlugin("tallyhour.remote", true));
  push({"e1"});
  // Destroying the registry also answers a push that is still waiting.
  registry.reset();
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[1].error().code, "pluginInactive");
}

TEST_F(DeferredPush, APushThatFailsAtOnceIsRefusedAndRecordedOnce)
{
  startWithSync();
  push(Json::array());
  ASSERT_EQ(answers.size(), 1U);
  // The exception's message becomes the refusal's message, and the failure is recorded exactly
  // once.
  EXPECT_EQ(answers[0].error().message, "nothing to push");
  EXPECT_EQ(diagnostics(),
            (std::vector<std::string>{"tallyhour.remote: calendarSync pushEntries failed: nothing to push"}));
}

// ---- the compose hand-off

class ComposeHandOff : public PluginHostServicesTest {
protected:
  void startWithMail(bool ready = true)
  {
    // The mail plugin names its compose panel; both the origin and the bystander listen for
    // `mail:sent`.
    auto mail =
        namedPlugin("tallyhour.mail", {{"mailCompose", {{"panelId", "compose"}}},
                                       {"panels",
                                        {{{"id", "main"}, {"title", "Mail"}, {"view", "MailPanel"}},
                                         {{"id", "compose"}, {"title", "Send"}, {"view", "Compose"}}}}});
    // `ready` decides what the provider reports when asked whether it can compose.
    mail.code.mailComposeReady = [ready](PluginApi&) -> Result<bool> { return ready; };
    auto origin = namedPlugin("tallyhour.dunning");
    origin.code.hooks["mail:sent"] = [this](const Json& event, PluginApi&) -> Result<Json> {
      sentEvents.push_back(event);
      return nullptr;
    };
    auto bystander = namedPlugin("tallyhour.other");
    bystander.code.hooks["mail:sent"] = [this](const Json& event, PluginApi&) -> Result<Json> {
      sentEvents.push_back(Json{{"bystander", event}});
      return nullptr;
    };
    std::vector<PluginManifest> plugins;
    plugins.push_back(std::move(mail));
    plugins.push_back(std::move(origin));
    plugins.push_back(std::move(bystander));
    start(std::move(plugins));
  }

  static Json request()
  {
    // Recipients are padded, empty and repeated, and the subject is padded, so the tests can check
    // how the request is cleaned up.
    return Json{{"to", {" a@example.test ", "", "a@example.test"}},
                {"subject", " Reminder "},
                {"text", "Please pay."},
                {"attachments",
                 {{{"filename", "r.pdf"}, {"contentType", "application/pdf"}, {"contentBase64", "JVBE"}}}},
                {"ref", {{"invoiceId", "i1"}}},
                {"returnParams", {{"tab", "open"}}}};
  }

  std::vector<Json> sentEvents;
};

TEST_F(ComposeHandOff, ARequestOpensTheProvidersPanelAndASentResultReachesTheOriginAlone)
{
  startWithMail();
  auto origin = api("tallyhour.dunning").app();
  ASSERT_TRUE(origin.mailComposeAvailable());
  // Opens the provider's compose panel. The recipient list is trimmed, the blank dropped and the
  // repeat removed; the subject is trimmed; every attachment starts selected.
  ASSERT_EQ(origin.composeMail(request()).value(), true);
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_EQ(opened[0]["key"], "tallyhour.mail:compose");
  const Json compose = opened[0]["params"]["compose"];
  const std::string id = compose["id"].get<std::string>();
  // The id is built from the clock's time and a counter; this first compose ends in 1.
  EXPECT_EQ(id, "compose-" + std::to_string(clock.now()) + "-1");
  EXPECT_EQ(compose["to"], Json::array({"a@example.test"}));
  EXPECT_EQ(compose["subject"], "Reminder");
  EXPECT_EQ(compose["attachments"][0]["selected"], true);

  auto provider = api("tallyhour.mail").app();
  // Only the provider may complete a compose, and an unknown id is refused.
  EXPECT_FALSE(api("tallyhour.other").app().completeCompose(id, Json{{"sent", true}}));
  EXPECT_FALSE(provider.completeCompose("compose-0-9", Json{{"sent", true}}));
  // The result is cleaned before the hook sees it: `cc` given as a string becomes an empty array,
  // `mock` is false and `sentAt` is the clock's time. Only the origin's hook runs, not the
  // bystander's.
  ASSERT_TRUE(provider.completeCompose(id, Json{{"sent", true}, {"to", {"a@example.test"}}, {"cc", "x"}}));
  ASSERT_EQ(sentEvents.size(), 1U);
  EXPECT_EQ(sentEvents[0]["ref"], Json({{"invoiceId", "i1"}}));
  EXPECT_EQ(sentEvents[0]["to"], Json::array({"a@example.test"}));
  EXPECT_EQ(sentEvents[0]["cc"], Json::array());
  EXPECT_EQ(sentEvents[0]["mock"], false);
  EXPECT_EQ(sentEvents[0]["sentAt"], clock.now());
  EXPECT_EQ(composesEnded,
            (std::vector<Json>{{{"key", "tallyhour.mail:compose"}, {"returnParams", {{"tab", "open"}}}}}));
  // Completed once only.
  EXPECT_FALSE(provider.completeCompose(id, Json{{"sent", true}}));
  EXPECT_EQ(sentEvents.size(), 1U);
}

TEST_F(ComposeHandOff, AComposeThatIsNotSentEndsWithoutTheHook)
{
  startWithMail();
  // A string "yes", false and null are all accepted as results, but none counts as sent, so no
  // hook runs.
  for (const Json& result : {Json{{"sent", "yes"}}, Json{{"sent", false}}, Json(nullptr)}) {
    ASSERT_TRUE(api("tallyhour.dunning").app().composeMail(request()).value());
    const std::string id = opened.back()["params"]["compose"]["id"].get<std::string>();
    EXPECT_TRUE(api("tallyhour.mail").app().completeCompose(id, result)) << result.dump();
  }
  ASSERT_TRUE(api("tallyhour.dunning").app().composeMail(request()).value());
  // An abandoned compose also ends: three completions plus this one give four ended composes.
  registry->abandonCompose(opened.back()["params"]["compose"]["id"].get<std::string>());
  EXPECT_TRUE(sentEvents.empty());
  EXPECT_EQ(composesEnded.size(), 4U);
}

TEST_F(ComposeHandOff, WithoutAnotherProviderTheRequestAnswersFalse)
{
  startWithMail(false);
  EXPECT_FALSE(api("tallyhour.dunning").app().mailComposeAvailable());
  // While the provider reports not ready, and after it is switched off, `composeMail` answers
  // false and opens no panel.
  EXPECT_FALSE(api("tallyhour.mail").app().composeMail(request()).value());
  ASSERT_TRUE(registry->switchPlugin("tallyhour.mail", false));
  EXPECT_FALSE(api("tallyhour.dunning").app().composeMail(request()).value());
  EXPECT_TRUE(opened.empty());
}

TEST_F(ComposeHandOff, SwitchingTheProviderOffEndsThePendingCompose)
{
  startWithMail();
  ASSERT_TRUE(api("tallyhour.dunning").app().composeMail(request()).value());
  const std::string id = opened.back()["params"]["compose"]["id"].get<std::string>();
  // Switching the provider off drops its pending compose; after it is back on, the old id is
  // unknown.
  ASSERT_TRUE(registry->switchPlugin("tallyhour.mail", false));
  ASSERT_TRUE(registry->switchPlugin("tallyhour.mail", true));
  EXPECT_FALSE(api("tallyhour.mail").app().completeCompose(id, Json{{"sent", true}}));
  EXPECT_TRUE(sentEvents.empty());
}

TEST_F(ComposeHandOff, InvalidRequestsAreRefusedBeforeAnythingOpens)
{
  startWithMail();
  // Copies the valid request with one field replaced.
  const auto with = [](const char* field, Json value) {
    Json changed = request();
    changed[field] = std::move(value);
    return changed;
  };
  // 6990508 Base64 characters decode to 5242881 bytes; with one `=` at the end, to 5242880.
  const std::string overLimit(6990508, 'A');
  const Json attachment = {{"filename", "a"}, {"contentType", "text/plain"}, {"contentBase64", "QQ=="}};
  // "to" given as a string counts as having no recipient. The attachment index in the message
  // counts from zero, so 1 is the second attachment.
  const std::pair<Json, const char*> cases[] = {
      {Json::array(), "composeMail request must be an object"},
      {with("to", {" ", ""}), "composeMail request needs at least one recipient"},
      {with("to", "a@example.test"), "composeMail request needs at least one recipient"},
      {with("cc", {"1@x.test", "2@x.test", "3@x.test", "4@x.test", "5@x.test", "6@x.test", "7@x.test",
                   "8@x.test", "9@x.test"}),
       "composeMail request has too many recipients"},
      {with("subject", std::string(251, 'x')), "composeMail subject is too long"},
      {with("text", std::string(200001, 'x')), "composeMail text is too long"},
      {with("attachments",
            Json::array({attachment, attachment, attachment, attachment, attachment, attachment})),
       "composeMail request has too many attachments"},
      {with("attachments",
            Json::array({attachment, {{"filename", " "}, {"contentType", "a"}, {"contentBase64", "QQ=="}}})),
       "composeMail attachment 1 is invalid"},
      {with("attachments",
            Json::array({{{"filename", "big"}, {"contentType", "a"}, {"contentBase64", overLimit}}})),
       "composeMail attachments are too large"},
      {with("ref", "invoice"), "composeMail ref/returnParams must be plain objects"},
      {with("returnParams", Json::array()), "composeMail ref/returnParams must be plain objects"},
  };
  // Each refusal carries exactly the expected message, and none opened a panel.
  for (const auto& [invalid, message] : cases) {
    const auto refused = api("tallyhour.dunning").app().composeMail(invalid);
    ASSERT_FALSE(refused) << message;
    EXPECT_EQ(refused.error().message, message);
  }
  EXPECT_TRUE(opened.empty());
  // Exactly at the limits.
  EXPECT_TRUE(api("tallyhour.dunning").app().composeMail(with("subject", std::string(250, 'x'))).value());
  // The same length as `overLimit`; the `=` drops one decoded byte, landing exactly on 5242880
  // bytes, which is 5 × 1024 × 1024.
  const Json atLimit = {
      {"filename", "f"}, {"contentType", "a"}, {"contentBase64", std::string(6990507, 'A') + "="}};
  EXPECT_TRUE(
      api("tallyhour.dunning").app().composeMail(with("attachments", Json::array({atLimit}))).value());
}

} // namespace
} // namespace tallyhour
