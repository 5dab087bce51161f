#pragma once

#include "core/json/json.hpp"

namespace tallyhour {

// What a project's settings card shows about the values being typed: whether the budget needs an
// hourly rate. `changes` holds the typed `hourlyRate` and `budget` as `updateProject` takes them.
Json projectDraftView(const Json& changes);

} // namespace tallyhour
