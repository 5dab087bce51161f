#pragma once

#include "core/store/store.hpp"

namespace tallyhour {

// What the settings dialog shows about values still being typed, before anything is saved: the
// number the next invoice would get with the typed prefix and number, the lowest free number of
// that prefix, and the key of the text that blocks saving (null while the draft may be saved).
// `company` and `settings` hold the typed fields (any subset, the stored values stand in for the
// rest); `customer` is the customer form while it holds a change, else null.
Json settingsDraftView(const WorkspaceStore& store, const Json& company, const Json& settings,
                       const Json& customer);

} // namespace tallyhour
