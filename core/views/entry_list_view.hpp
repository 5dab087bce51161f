#pragma once

#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"

#include <cstdint>

namespace tallyhour {

// How many entry rows the list carries unless the page asks for more.
inline constexpr std::int64_t entryRowsPage = 20;

// The selected project's most recent entries, newest start first, read from the entry index: the
// first `limit` rows and the project's entry count (`total`), so the query costs the rows shown.
// Each row carries its `entry`, the activity's name and what the row's actions may do (`can` {edit,
// delete, restart}) with the text key of each refusal (`reasons`); the operations check again.
// `confirmDelete` tells whether a delete asks first.
Json entryListView(const WorkspaceStore& store, const I18n& i18n, std::int64_t limit = entryRowsPage);

} // namespace tallyhour
