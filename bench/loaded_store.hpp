#pragma once

#include "core/base/clock.hpp"
#include "core/base/ids.hpp"
#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace tallyhour::bench {

// A store over a workspace text, as the app holds it after start-up. Throws when the text does not
// load completely: a benchmark over dropped records would measure something else.
struct LoadedStore {
  explicit LoadedStore(const std::string& workspaceText);
  // Over a generated workspace with this many entries.
  explicit LoadedStore(std::int64_t entries);

  SystemClock clock;
  IdGenerator ids{clock};
  I18n i18n{Language::en};
  std::unique_ptr<WorkspaceStore> store;
};

} // namespace tallyhour::bench
