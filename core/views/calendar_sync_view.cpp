/*
 * Builds the calendar sync part of the week or day view and pushes the entries that view shows.
 * calendarSyncView reads the plugin's sync and its availability from the registry, and fills the
 * pull panel's key and date range from the shown days. pushCalendarEntries lays out the same days
 * with layoutCalendar and collects the entry ids. It hands them to the registry's asynchronous
 * push and turns the answer into a translated summary.
 */
#include "core/views/calendar_sync_view.hpp"

namespace tallyhour {
namespace {

// A non-object answer, a missing field or a non-integer value each give "0", so the summary always
// has three numbers.
std::string countOf(const Json& answer, std::string_view field)
{
  if (!answer.is_object())
    return "0";
  const auto found = answer.find(field);
  return found != answer.end() && found->is_number_integer() ? std::to_string(found->get<std::int64_t>())
                                                             : "0";
}

} // namespace

Json calendarSyncView(PluginRegistry& plugins, CalendarSpan span, LocalDate date)
{
  Json sync = plugins.getCalendarSync();
  if (sync.is_null())
    return sync;
  const CalendarDays days = calendarDaysOf(span, date);
  const Json availability = plugins.calendarSyncAvailability();
  const Json& reasonKey = availability["reasonKey"];
  Json pull = sync["pull"];
  if (pull.is_object()) {
    // The panel key joins the plugin id and the panel id with a colon: plugin "p" and panel "q"
    // give "p:q".
    pull["key"] = sync["pluginId"].get<std::string>() + ":" + pull["panelId"].get<std::string>();
    // The range is inclusive. The week view sends its Monday and Sunday; the day view sends the
    // same date twice.
    pull["params"] = {
        {"pull", {{"from", dateText(days.first())}, {"to", dateText(days.date(days.count() - 1))}}}};
  }
  return Json{
      {"label", span == CalendarSpan::day ? sync["dayLabel"] : sync["label"]},
      {"icon", sync["icon"]},
      {"canPush", availability["canPush"]},
      {"reason", reasonKey.is_string() ? Json(plugins.translate(reasonKey.get<std::string>())) : Json()},
      {"pull", std::move(pull)}};
}

void pushCalendarEntries(PluginRegistry& plugins, const WorkspaceStore& store, const I18n& i18n, Time now,
                         const CalendarRequest& request, std::function<void(Result<std::string>)> done)
{
  if (plugins.getCalendarSync().is_null()) {
    done(fail("noCalendarSync", "No plugin syncs the calendar"));
    return;
  }
  const RecordLookup lookup(store.state());
  const CalendarLayout layout = layoutCalendar(store, lookup, readCalendarFilter(lookup, request.filter),
                                               calendarDaysOf(request.span, request.date), now);
  Json ids = Json::array();
  // The live row is a nullptr in the layout and is skipped, so a running timer is never pushed.
  for (const TimeEntry* entry : layout.entries) {
    if (entry)
      ids.push_back(entry->id);
  }
  if (ids.empty()) {
    done(i18n.t("calendar.sync.nothing"));
    return;
  }
  // i18n is captured by reference, so it must still exist when the sync answers.
  plugins.calendarSyncPush(ids, [&i18n, done = std::move(done)](Result<Json> pushed) {
    if (!pushed) {
      done(std::unexpected(pushed.error()));
      return;
    }
    done(i18n.t("calendar.sync.result", {{"done", countOf(*pushed, "done")},
                                         {"failed", countOf(*pushed, "failed")},
                                         {"upToDate", countOf(*pushed, "upToDate")}}));
  });
}

} // namespace tallyhour
