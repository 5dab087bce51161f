// Resident memory of the real program and the web engine's processes on a large workspace: 5 s
// after the main view is first drawn, and again after 1,000 user actions in its page. Needs a
// display; `make bench` runs it under Xvfb. The benchmark's time is the total RSS at start in MiB,
// shown as milliseconds (1 ms = 1 MiB) so runs compare at a glance; the counters hold the parts.
#include "bench/process_memory.hpp"
#include "bench/webdriver_session.hpp"
#include "bench/workspace_generator.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using tallyhour::bench::WebDriverSession;

constexpr auto settleAfterDrawn = std::chrono::seconds(5);
constexpr int actionCount = 1'000;

// Shared by every page script: `done` answers WebDriver, `until` waits for the page to show what an
// action leads to, `type` fills a field the way typing does.
constexpr const char* prelude = R"js(
const done = arguments[arguments.length - 1];
const step = arguments[0];
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const until = (check) => {
  const limit = performance.now() + 20000;
  const look = () => {
    if (check()) done(true);
    else if (performance.now() > limit) done(false);
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
};
const type = (field, text) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, text);
  field.dispatchEvent(new Event('input', { bubbles: true }));
};
const round = Math.floor(step / 10);
// One of the first rows, which every workspace shows without scrolling.
const row = () => document.querySelectorAll('[data-testid="project-row"]')[round % 3];
const inRow = (id) => row().querySelector(`[data-testid="${id}"]`);
const press = (field, key) => field.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
)js";

// One round of ordinary use, repeated: a project's menu is opened and closed, a project is
// duplicated (a change saved as usual; the large workspace's running timer locks renaming and
// switching), the settings are searched and a hit opened, and the project list is scrolled. The
// workspace grows by one project a round only, so any other growth is the page's or the program's own.
constexpr const char* roundOfUse[] = {
    R"js(inRow('project-menu').click(); until(() => byId('project-menu-duplicate'));)js",
    R"js(press(byId('project-menu-duplicate'), 'Escape'); until(() => !byId('project-menu-duplicate'));)js",
    R"js(inRow('project-menu').click(); until(() => byId('project-menu-duplicate'));)js",
    R"js(const count = () => window.__TALLYHOUR__.invoke('query.mainView', {}).then((view) => view.projectCount);
       count().then((before) => {
         byId('project-menu-duplicate').click();
         const look = () => count().then((now) => (now > before ? done(true) : setTimeout(look, 20)));
         look();
       });)js",
    R"js(const dismiss = byId('notice-dismiss'); if (dismiss) dismiss.click(); until(() => !byId('notice'));)js",
    R"js(byId('settings-button').click(); until(() => byId('settings-search'));)js",
    R"js(type(byId('settings-search'), 'e'); until(() => byId('settings-search-hit'));)js",
    R"js(byId('settings-search-hit').click(); until(() => true);)js",
    R"js(byId('settings-close').click(); until(() => !byId('settings-dialog'));)js",
    R"js(const list = byId('projects-panel').querySelector('ul');
       list.scrollTop = round % 2 ? 0 : list.scrollHeight; until(() => true);)js",
};
constexpr int roundLength = static_cast<int>(std::size(roundOfUse));

constexpr const char* mainViewDrawn = R"js(until(() => byId('projects-panel'));)js";
// An untouched workspace opens the first-run wizard over the main view; it is closed before the
// actions as a user would.
constexpr const char* closeWizard = R"js(const skip = byId('onboarding-skip'); if (skip) skip.click();
  until(() => !byId('onboarding-wizard'));)js";

// What the page holds in its document; a page that keeps what it no longer shows grows here.
constexpr const char* countElements = R"js(done(document.getElementsByTagName('*').length);)js";

// The actions work on the first three projects; an empty workspace gets them first, one per call.
constexpr const char* addProjectWhenFewer = R"js(
  const rows = () => document.querySelectorAll('[data-testid="project-row"]').length;
  const before = rows();
  if (before >= 3) done(true);
  else {
    const input = byId('new-project-input'); type(input, `Project ${before + 1}`); input.form.requestSubmit();
    until(() => rows() > before && byId('project-settings-card'));
  })js";
constexpr const char* closeCard = R"js(const close = byId('project-card-close'); if (close) close.click();
  until(() => !byId('project-settings-card'));)js";

bool run(WebDriverSession& session, const char* script, int step = 0)
{
  const auto answer = session.runAsync(std::string(prelude) + script, nlohmann::json::array({step}));
  return answer && *answer == true;
}

// Closes the wizard, makes sure of the projects to work on and runs the actions; what went wrong,
// or nothing.
std::string use(WebDriverSession& session)
{
  if (!run(session, closeWizard))
    return "the first-run wizard did not close";
  for (int i = 0; i < 3; ++i)
    if (!run(session, addProjectWhenFewer) || !run(session, closeCard))
      return "the projects to work on could not be created";
  for (int step = 0; step < actionCount; ++step)
    if (!run(session, roundOfUse[step % roundLength], step))
      return "action " + std::to_string(step) + " did not lead where it should";
  return {};
}

double mib(long kib)
{
  return static_cast<double>(kib) / 1024.0;
}

// Records one reading as counters named after the moment: "<when>_<kind>_rss" and "_pss", in MiB.
long record(benchmark::State& state, const std::string& when, pid_t app)
{
  long totalRss = 0;
  long totalPss = 0;
  for (const auto& [kind, memory] : tallyhour::bench::residentMemoryOfTree(app)) {
    state.counters[when + "_" + kind + "_rss"] = mib(memory.rssKiB);
    state.counters[when + "_" + kind + "_pss"] = mib(memory.pssKiB);
    totalRss += memory.rssKiB;
    totalPss += memory.pssKiB;
  }
  state.counters[when + "_total_rss"] = mib(totalRss);
  state.counters[when + "_total_pss"] = mib(totalPss);
  return totalRss;
}

void BM_ResidentMemory(benchmark::State& state)
{
  const char* binary = std::getenv("TALLYHOUR_BINARY");
  if (!binary || !std::getenv("DISPLAY")) {
    state.SkipWithError("needs TALLYHOUR_BINARY and a display (run through `make bench`)");
    return;
  }
  const auto home = std::filesystem::temp_directory_path() / ("tallyhour-memory-" + std::to_string(getpid()));
  const auto dataDir = home / "tallyhour";
  tallyhour::bench::WorkspaceShape shape;
  shape.entries = static_cast<int>(state.range(0));
  if (state.range(0) > 0 && !tallyhour::bench::prepareDataFolder(dataDir, shape)) {
    state.SkipWithError("the data folder could not be prepared");
    return;
  }
  // The program inherits these through the driver; the user's own settings stay out of reach.
  setenv("TALLYHOUR_DATA_DIR", dataDir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  for (auto _ : state) {
    std::string problem;
    auto session = WebDriverSession::start(binary, problem);
    if (!session) {
      state.SkipWithError(problem.c_str());
      break;
    }
    const pid_t app = tallyhour::bench::findDescendant(session->driverProcess(), "tallyhour");
    if (app == 0 || !run(*session, mainViewDrawn)) {
      state.SkipWithError("the program did not draw its main view");
      break;
    }
    std::this_thread::sleep_for(settleAfterDrawn);
    const long atStart = record(state, "start", app);
    state.counters["start_page_elements"] =
        session->runAsync(std::string(prelude) + countElements).value_or(-1).get<double>();
    if (const std::string problem = use(*session); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
    std::this_thread::sleep_for(settleAfterDrawn);
    record(state, "actions", app);
    state.counters["actions_page_elements"] =
        session->runAsync(std::string(prelude) + countElements).value_or(-1).get<double>();
    state.SetIterationTime(mib(atStart) / 1000.0);
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_ResidentMemory)
    ->Arg(0)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
