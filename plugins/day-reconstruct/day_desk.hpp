#pragma once

#include "core/plugins/plugin_commands.hpp"
#include "plugins/day-reconstruct/day_suggestions.hpp"
#include "plugins/day-reconstruct/day_timeline.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The changes the day panel makes: filling gaps, breaks and empty periods, moving entries, the
// block editor's saves, merging, and the batch review of all gaps. Every change passes the range
// policy first and changes nothing when a check fails.
namespace tallyhour::day_reconstruct {

inline constexpr std::string_view pluginId = "tallyhour.day-reconstruct";

// What a change can take back with "Undo": entries it created, and the former times of those it
// moved.
struct UndoStep {
  std::vector<std::string> created;
  struct Former {
    std::string id;
    Time startTime = 0;
    Time durationMs = 0;
  };
  std::vector<Former> moved;
  std::string message; // shown once undone
};

struct DraftPayload {
  std::string projectId;
  std::optional<std::string> activityId;
  Time startTime = 0;
  Time durationMs = 0;
  std::string note;
};

enum class Decision { unreviewed, selected, skipped };
enum class DraftResult { idle, created, error };

struct Draft {
  std::string id;
  TimeSpan gap;
  Decision decision = Decision::unreviewed;
  DraftResult result = DraftResult::idle;
  bool dirty = false;
  bool stale = false;
  std::string error;
  std::optional<Reason> reason;
  DraftPayload payload;
};

struct DraftSet {
  std::vector<Draft> drafts;
  std::string fingerprint;
  bool stale = false;
};

// What the panel keeps while it is open (in the plugin's cache): the counts behind the
// suggestions, the drafts per date, the entries it created and the steps "Undo" can take back.
struct DayPanelMemory {
  ComboCounts counts;
  std::map<std::string, DraftSet, std::less<>> drafts; // by date
  std::vector<std::string> created;
  std::map<std::int64_t, UndoStep> undo;
  std::int64_t nextUndo = 1;

  void markStale();
};

// The outcome of a change: its message, and the token of its "Undo" when it has one.
struct Outcome {
  std::string message;
  std::optional<std::int64_t> undo;
  std::optional<std::string> entryId;
};

struct EntryFields {
  std::string projectId;
  std::string activityId; // empty: none
  std::string start;      // "HH:MM" on the day
  std::string end;
  std::string note;
};

struct ProfileCheck {
  std::vector<std::string> messages; // each once
  std::map<std::string, std::vector<std::string>> byDay;
};

class DayDesk {
public:
  DayDesk(PluginCommandContext& context, LocalDate date);

  const DayContext& day() const { return day_; }
  const std::vector<TimelineItem>& timeline() const { return timeline_; }
  const DaySettings& settings() const { return settings_; }
  DayPanelMemory& memory() { return memory_; }
  const WorkspaceStore& store() const { return context_.store; }
  const I18n& i18n() const { return context_.i18n; }

  std::vector<Suggestion> suggestionsFor(Time start, Time end,
                                         std::optional<std::size_t> previous = std::nullopt,
                                         std::optional<std::size_t> next = std::nullopt) const;
  // The gap item covering exactly [start, end), if the day has one.
  const TimelineItem* gapAt(Time start, Time end) const;
  // Whether [start, end) may hold a new or moved entry: no entry (but the excluded ones), break or
  // intentionally empty period of the day overlaps it. The first conflict is the refusal.
  [[nodiscard]] Result<void> checkRange(Time start, Time end,
                                        const std::vector<std::string>& excluded = {}) const;

  [[nodiscard]] Result<Outcome> fillGap(Time start, Time end, std::string_view projectId,
                                        std::string_view activityId);
  [[nodiscard]] Result<Outcome> markBreak(Time start, Time end);
  [[nodiscard]] Result<Outcome> leaveEmpty(Time start, Time end);
  [[nodiscard]] Result<Outcome> restoreEmpty(Time start, Time end);
  [[nodiscard]] Result<Outcome> extendPrevious(Time start, Time end);
  [[nodiscard]] Result<Outcome> moveFollowing(Time start, Time end);
  [[nodiscard]] Result<Outcome> createEntry(const EntryFields& fields);
  [[nodiscard]] Result<Outcome> updateEntry(std::string_view entryId, const EntryFields& fields,
                                            bool moveFollowing);
  [[nodiscard]] Result<Outcome> saveBreak(std::string_view formerStart, std::string_view formerEnd,
                                          const DayRange& edited);
  [[nodiscard]] Result<Outcome> removeBreak(std::string_view start, std::string_view end);
  [[nodiscard]] Result<Outcome> merge(const std::vector<std::string>& entryIds);
  [[nodiscard]] Result<Outcome> undo(std::int64_t token);
  [[nodiscard]] Result<Outcome> undoLastCreated();

  // The groups of consecutive entries that may be merged, each as its entry ids.
  std::vector<std::vector<std::string>> mergeGroups() const;

  // Batch review.
  std::size_t generateDrafts();
  [[nodiscard]] Result<void> decide(std::string_view draftId, Decision decision);
  [[nodiscard]] Result<std::string> saveDraft(std::string_view draftId, const EntryFields& fields);
  [[nodiscard]] Result<std::string> createSelected();
  DraftSet* drafts();

  [[nodiscard]] Result<Outcome> saveProfile(const Json& profile);
  [[nodiscard]] Result<Outcome> saveOverride(const Json& dayOverride);
  [[nodiscard]] Result<Outcome> useProfileAgain();

private:
  [[nodiscard]] Result<void> storeSettings(DaySettings settings);
  DayOverride& overrideOfDay(DaySettings& settings) const;
  [[nodiscard]] Result<std::pair<Time, Time>> fieldTimes(const EntryFields& fields) const;
  std::int64_t remember(UndoStep step);
  void rememberCreated(const std::string& entryId);
  [[nodiscard]] Result<std::string> addEntry(const DraftPayload& payload);
  Error refusal(std::string_view code, std::string_view key, TextParams params = {}) const;
  std::string timeText(Time instant) const;
  std::string rangeText(Time start, Time end) const;

  const HabitRanking& habits() const;

  PluginCommandContext& context_;
  DayPanelMemory& memory_;
  mutable std::optional<HabitRanking> habits_; // once per query, for all its gaps
  DaySettings settings_;
  DayContext day_;
  std::vector<TimelineItem> timeline_;
};

// Hours, a colon and two-digit minutes, then " h": "1:05 h".
std::string durationText(Time durationMs);
// The checks of a weekly profile as edited (before normalisation drops what is invalid).
ProfileCheck checkProfile(const Json& profile, const I18n& i18n);
// Monday's active flag, times and breaks on Tuesday to Friday; unchanged unless Monday is active
// and valid.
Json copyMonday(const Json& profile, const I18n& i18n);
bool mondayCopyable(const Json& profile, const I18n& i18n);

} // namespace tallyhour::day_reconstruct
