// A second instance on a data folder, started by the storage tests:
//   storage_child change <folder> <project name>   adds a project, waits for the write, exits
//   storage_child churn <folder>                    changes the workspace until killed and prints
//                                                  every revision reported written, one a line
#include "core/base/clock.hpp"
#include "core/base/ids.hpp"
#include "core/i18n/i18n.hpp"
#include "core/storage/storage.hpp"
#include "core/store/store.hpp"

#include "task_queue.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace {

using namespace tallyhour;

using Queue = testing::TaskQueue;

constexpr int noteCount = 1000;

Json note(int index, long long change)
{
  return Json{{"id", "note-" + std::to_string(index)},
              {"text", "change " + std::to_string(change) + " " + std::string(250, 'n')}};
}

int churn(Storage& storage, WorkspaceStore& store, Queue& queue)
{
  if (store.getPluginData("tallyhour.notes", "notes")->size() < noteCount) {
    Json notes = Json::array();
    for (int i = 0; i < noteCount; ++i)
      notes.push_back(note(i, 0));
    (void)store.setPluginData("tallyhour.notes", "notes", notes);
  }
  std::int64_t reported = storage.status().revision;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (long long change = 1; std::chrono::steady_clock::now() < end; ++change) {
    (void)store.putPluginRecord("tallyhour.notes", "notes",
                                note(static_cast<int>(change % noteCount), change));
    queue.runAll();
    if (const auto written = storage.status().revision; written > reported) {
      reported = written;
      std::printf("%lld\n", static_cast<long long>(written));
      std::fflush(stdout);
    }
  }
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc < 3)
    return 2;
  const std::string_view mode = argv[1];
  SystemClock clock;
  IdGenerator ids(clock);
  I18n i18n(Language::en);
  PlainCodec codec;
  Queue queue;
  Storage storage(
      {argv[2], clock, i18n, codec, [&queue](std::function<void()> task) { queue.post(std::move(task)); }});
  auto loaded = storage.initialise(StartMode::normal);
  if (!loaded) {
    std::fprintf(stderr, "start failed: %s\n", loaded.error().message.c_str());
    return 1;
  }
  WorkspaceStore store(std::move(loaded->state), {clock, ids, i18n});
  storage.attach(store);
  int status = 2;
  if (mode == "churn")
    status = churn(storage, store, queue);
  else if (mode == "change" && argc == 4)
    status = store.addProject(argv[3]) && storage.flush() ? 0 : 1;
  storage.detach();
  return status;
}
