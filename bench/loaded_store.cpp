/*
 * Normalises workspace text into a store for benchmarks and throws on any incomplete load; the
 * entry-count constructor generates a workspace of that size and delegates to the text
 * constructor.
 */
#include "bench/loaded_store.hpp"

#include "bench/workspace_generator.hpp"
#include "core/model/normalise.hpp"

#include <stdexcept>

namespace tallyhour::bench {

LoadedStore::LoadedStore(const std::string& workspaceText)
{
  auto loaded = normaliseWorkspaceText(workspaceText, {clock, i18n});
  // A parse that succeeds but drops even one record still throws.
  if (!loaded || loaded->dropped.total() != 0)
    throw std::runtime_error("the workspace did not load completely");
  store = std::make_unique<WorkspaceStore>(
      std::move(loaded->state), WorkspaceStore::Services{clock, ids, i18n, WorkspaceType::self_managed});
}

LoadedStore::LoadedStore(std::int64_t entries)
    : LoadedStore(generateWorkspaceJson(WorkspaceShape{.entries = static_cast<int>(entries)}))
{
}

} // namespace tallyhour::bench
