#pragma once

#include "core/timesheet/timesheet_query.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tallyhour {

// The entries a timesheet filter lets through in one state of the workspace, together with that
// state: the pages, range selections and the export that follow read them without walking the
// entries again.
struct TimesheetResult {
  WorkspaceState state; // shares its lists with the state it was taken from
  I18n i18n;
  TimesheetFilter filter; // as it applies
  TimesheetMatch match;
};

// The last result, for any thread. A query with the same filter and period over the same revision
// of the state and language gets it again; anything else walks the entries anew (and waits for a
// walk under way, which is likely the one it needs).
class TimesheetResults {
public:
  // `tags` is the global tag filter of that revision.
  std::shared_ptr<const TimesheetResult> resultFor(const WorkspaceState& state, std::int64_t revision,
                                                   Language language, const Json& filter, Time now,
                                                   const EntryTagFilter& tags = {});
  // Lets go of the last result and the lower-cased texts (the workspace closed).
  void forget();

private:
  std::mutex mutex_;
  std::int64_t revision_ = -1;
  std::string key_;
  std::shared_ptr<const TimesheetResult> last_;
  SearchTexts texts_;
};

} // namespace tallyhour
