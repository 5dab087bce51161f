#pragma once

#include "core/store/entry_index.hpp"
#include "plugins/calendar-import/calendar_csv.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the import shows before anything is written: each event of a read file with its duplicate
// mark and its tick, the file-name warning and the covered period.
namespace tallyhour::calendar_import {

struct PreviewItem {
  bool duplicate = false;
  bool selected = false;
};

// A week named by the file other than the week of its first event.
struct WeekMismatch {
  int expected = 0;
  int actual = 0;
};

struct ImportPreview {
  std::string fileName;
  CalendarCsv csv;
  std::vector<PreviewItem> items; // one per event of csv
  std::optional<WeekMismatch> weekMismatch;
  Time periodStart = 0; // the earliest start, when there are events
  Time periodEnd = 0;   // the latest end

  std::size_t selectedCount() const;
  std::size_t duplicateCount() const;
};

// Whether an entry of `entries` (kept by `index`) has this start, duration and trimmed note.
bool hasEntryLike(const EntryIndex& index, const EntryList& entries, Time start, Time durationMs,
                  std::string_view note);

// The preview of a read file: an event is a duplicate when an entry of the workspace is like it, or
// an earlier event of the file; it starts ticked unless it is a duplicate, cancelled or all-day.
ImportPreview previewOf(std::string fileName, CalendarCsv csv, const EntryIndex& index,
                        const EntryList& entries);

// Reads the file and previews it against the entries (on a worker: it builds an index of them).
ImportPreview readPreview(const std::filesystem::path& path, std::string fileName, const EntryList& entries);

} // namespace tallyhour::calendar_import
