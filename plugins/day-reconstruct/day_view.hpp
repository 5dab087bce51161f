#pragma once

#include "plugins/day-reconstruct/day_desk.hpp"

// The panel's view models: the day's timeline with its gaps and their suggestions, the block
// editor, the batch review and the working-hours settings.
namespace tallyhour::day_reconstruct {

Json dayView(DayDesk& desk);

struct EditorTarget {
  std::string kind; // gap, leading-edge, trailing-edge, entry, break, draft
  Time start = 0;
  Time end = 0;
  std::string entryId;
  std::string draftId;
};
[[nodiscard]] Result<Json> editorView(DayDesk& desk, const EditorTarget& target);
// The duration choices for a start and end on the day, and the current duration.
Json durationsView(const DayDesk& desk, std::string_view start, std::string_view end);
Json batchView(DayDesk& desk);
Json profileView(const DaySettings& settings, const Json* edited, const I18n& i18n);
Json overrideView(const DayDesk& desk);
Json outcomeJson(const Outcome& outcome);

} // namespace tallyhour::day_reconstruct
