#pragma once

#include "core/store/store.hpp"

namespace tallyhour {

// The longest timer note the panel takes, in characters.
inline constexpr int timerNoteMaxLength = 250;

// The timer panel as the main view shows it. While a timer runs: its start (`startedAt`) beside the
// core's `now`, so the page can count on by itself; the status line (project name or "Unknown
// project", " - " and the activity's name); the running note and activity, `locked`. While idle: the
// non-archived activities the selected project offers with its default preselected ("No activity"
// when it offers none), and whether the timer may start (`canStart`) with the text key of why not
// (`startReason`).
Json timerPanelView(const WorkspaceStore& store, const I18n& i18n, Time now);

} // namespace tallyhour
