#pragma once

#include "core/json/json.hpp"

namespace tallyhour {

// What the calendar functions of plugins answer, brought into the one shape the calendar draws.
// Anything that is not a list gives an empty list, and entries that break a rule are dropped.

// Items: `id` (a number becomes text), `title`, `subtitle`, `start` and `end` (milliseconds; the end
// after the start), `allDay`, `readOnly`, `hue` (a number or null), `state` (`conflict`, `warning`
// or null), `icon`.
Json normaliseCalendarItems(const Json& items);

// Context-menu entries: `id`, `label`, `icon`, `danger`, `disabled`.
Json normaliseMenuEntries(const Json& entries);

// A mode's filters: `id`, `label`, `hue`, `visible` (true unless false).
Json normaliseModeFilters(const Json& filters);

// Toolbar actions: `id`, `label`, `icon`, `iconOnly`, `disabled` and an optional `confirm`
// (`title`, `message`, `confirmLabel`, `tone` `danger` or `default`).
Json normaliseToolbarActions(const Json& actions);

// A sync state: `status` (`idle`, `syncing`, `pending`, `blocked`, `error`) and a `label` of at most
// 300 characters; null when the status is not one of those.
Json normaliseSyncState(const Json& state);

} // namespace tallyhour
