/*
 * Tests the normalise functions that reshape values coming from plugin providers before the app
 * uses them. These are calendar items, menu entries, mode filters, toolbar actions and sync
 * states. Each function fills defaults for absent fields, turns fields it cannot use into null,
 * and drops entries that lack what they need. Cases are Json text parsed on the spot and compared
 * with the expected Json.
 */
#include "core/plugins/provider_values.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallyhour {
namespace {

// A named table case: name goes to SCOPED_TRACE, given is the provider's raw answer, and kept is
// what normalisation must return.
struct Case {
  const char* name;
  const char* given;
  const char* kept;
};

TEST(ProviderValues, CalendarItemsKeepOnlyWhatTheCalendarCanDraw)
{
  // A numeric id 12 becomes the string "12". Absent fields come back as an empty title, false
  // flags and nulls, so every kept item has the same set of keys.
  const Case cases[] = {
      {"numbers become text ids; defaults fill the rest", R"([{"id": 12, "start": 0, "end": 60000}])",
       R"([{"id": "12", "title": "", "subtitle": null, "start": 0, "end": 60000, "allDay": false,
            "readOnly": false, "hue": null, "state": null, "icon": null}])"},
      {"every field taken as given",
       R"([{"id": "a", "title": "Dentist", "subtitle": "Room 2", "start": 5, "end": 9, "allDay": true,
            "readOnly": true, "hue": 210, "state": "conflict", "icon": "tooth"}])",
       R"([{"id": "a", "title": "Dentist", "subtitle": "Room 2", "start": 5, "end": 9, "allDay": true,
            "readOnly": true, "hue": 210, "state": "conflict", "icon": "tooth"}])"},
      {"unknown state and malformed hue and icon",
       R"([{"id": "a", "start": 5, "end": 9, "hue": "red", "state": "late", "icon": "<b>"}])",
       R"([{"id": "a", "title": "", "subtitle": null, "start": 5, "end": 9, "allDay": false,
            "readOnly": false, "hue": null, "state": null, "icon": null}])"},
      {"an end not after the start, a missing time or id, a non-object: dropped",
       R"([{"id": "a", "start": 9, "end": 9}, {"id": "b", "start": 9}, {"start": 1, "end": 2}, {"id": "", "start": 1,
            "end": 2}, 3, null])",
       "[]"},
      {"not a list", R"({"id": "a"})", "[]"},
  };
  // SCOPED_TRACE prints the case name with any failure, since all cases share one EXPECT.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normaliseCalendarItems(Json::parse(c.given)), Json::parse(c.kept));
  }
}

// In each list, an entry missing either id or label is dropped. Kept entries get their absent
// optional fields filled: icon null, danger and disabled false, hue null, visible true.
TEST(ProviderValues, MenusFiltersAndToolbarsNeedAnIdAndALabel)
{
  EXPECT_EQ(
      normaliseMenuEntries(Json::parse(R"([{"id": "del", "label": "Delete", "danger": true},
                                                {"id": "x"}, {"label": "No id"}])")),
      Json::parse(R"([{"id": "del", "label": "Delete", "icon": null, "danger": true, "disabled": false}])"));
  EXPECT_EQ(normaliseModeFilters(Json::parse(R"([{"id": "work", "label": "Work", "hue": 30},
                                                {"id": "home", "label": "Home", "visible": false}])")),
            Json::parse(R"([{"id": "work", "label": "Work", "hue": 30, "visible": true},
                            {"id": "home", "label": "Home", "hue": null, "visible": false}])"));
  // A confirm with title, message and tone is kept, with confirmLabel filled as null. The second
  // action's confirm has only a title, so the whole confirm becomes null while the action itself
  // stays.
  EXPECT_EQ(normaliseToolbarActions(Json::parse(R"([
        {"id": "clear", "label": "Clear", "icon": "trash", "confirm": {"title": "Clear?", "message": "All go.",
         "tone": "danger"}},
        {"id": "sync", "label": "Sync", "iconOnly": true, "confirm": {"title": "Half"}}])")),
            Json::parse(R"([
        {"id": "clear", "label": "Clear", "icon": "trash", "iconOnly": false, "disabled": false,
         "confirm": {"title": "Clear?", "message": "All go.", "confirmLabel": null, "tone": "danger"}},
        {"id": "sync", "label": "Sync", "icon": null, "iconOnly": true, "disabled": false, "confirm": null}])"));
}

// Only a known status is kept: done gives null, as does a non-object.
TEST(ProviderValues, ASyncStateHasAKnownStatusAndAShortLabel)
{
  EXPECT_EQ(normaliseSyncState(Json::parse(R"({"status": "pending", "label": "2 changes wait"})")),
            Json::parse(R"({"status": "pending", "label": "2 changes wait"})"));
  EXPECT_EQ(normaliseSyncState(Json::parse(R"({"status": "done"})")), nullptr);
  EXPECT_EQ(normaliseSyncState(Json::array()), nullptr);
  // The input label is 299 x's plus two ü, 301 characters and 303 bytes in UTF-8. The label is cut
  // at 300 characters, so one whole ü stays instead of a byte cut through its two-byte encoding.
  const Json long_ = normaliseSyncState({{"status", "error"}, {"label", std::string(299, 'x') + "üü"}});
  EXPECT_EQ(long_["label"], std::string(299, 'x') + "ü") << "cut at 300 characters, not bytes";
}

} // namespace
} // namespace tallyhour
