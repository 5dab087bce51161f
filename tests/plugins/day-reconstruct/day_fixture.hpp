/*
 * Test fixture that loads a fixed workspace of projects and activities, plus the entries a test
 * gives, into a real store. It registers only the day-reconstruct plugin over that store and hands
 * out command contexts and DayDesk views of one date. loadDay must run first: it rebuilds the
 * registry and resets api and cache, and both context() and desk() dereference them. The helpers
 * at the end build the settings JSON that tests pass to loadDay.
 */
#pragma once

#include "plugins/day-reconstruct/day_desk.hpp"
#include "plugins/day-reconstruct/day_reconstruct_plugin.hpp"

#include "core/plugins/registry.hpp"
#include "store_fixture.hpp"
#include "time_units.hpp"

#include <string>
#include <vector>

namespace tallyhour::day_reconstruct::testing {

// A local date and wall-clock time in the fixture's zone (Europe/Berlin).
inline Time at(LocalDate date, int hour, int minute = 0)
{
  return localInstant(date, hour, minute);
}

// Monday 2 March 2026; 29 March 2026 is the Sunday the clocks go forward (02:00 → 03:00).
inline constexpr LocalDate monday{2026, 3, 2};
inline constexpr LocalDate springForward{2026, 3, 29};

// Compact description of one entry; loadDay turns each one into a stored entry object, so only
// these fields vary between tests.
struct EntrySpec {
  std::string id;
  std::string projectId;
  std::string activityId; // empty: none
  Time start = 0;
  // A count of minutes, not an instant: loadDay multiplies it by the minute unit for durationMs,
  // so 60 gives one hour.
  Time minutes = 0;
  bool invoiced = false;
  bool billable = true;
  std::string note;
};

// The plugin in a registry over a real store holding the given projects, activities and entries.
class DayFixture : public tallyhour::testing::StoreFixture {
protected:
  // Each call replaces the whole store state and the registry, so afterwards api and cache point
  // into the new registry.
  void loadDay(const std::vector<EntrySpec>& entries, const Json& settings = Json(),
               const Json& extra = Json::object())
  {
    Json workspace = {
        {"activityScope", "project"},
        {"selectedProjectId", "p1"},
        {"projects", Json::array({{{"id", "p1"}, {"name", "Web"}},
                                  {{"id", "p2"}, {"name", "App"}},
                                  {{"id", "p3"}, {"name", "Docs"}},
                                  {{"id", "old"}, {"name", "Old"}, {"archived", true}}})},
        {"activities",
         Json::array({{{"id", "a1"}, {"projectId", "p1"}, {"name", "Design"}},
                      {{"id", "a2"}, {"projectId", "p1"}, {"name", "Build"}},
                      {{"id", "gone"}, {"projectId", "p2"}, {"name", "Gone"}, {"archived", true}}})},
        {"entries", Json::array()}};
    for (const auto& entry : entries) {
      Json item = {{"id", entry.id},
                   {"projectId", entry.projectId},
                   {"startTime", entry.start},
                   {"durationMs", entry.minutes * tallyhour::testing::minute},
                   {"note", entry.note},
                   {"billable", entry.billable},
                   {"invoiced", entry.invoiced}};
      // Only invoiced entries get an invoiceId, and they all share the same one.
      if (entry.invoiced)
        item["invoiceId"] = "inv1";
      if (!entry.activityId.empty())
        item["activityId"] = entry.activityId;
      workspace["entries"].push_back(std::move(item));
    }
    // Applied after the entries, so each key of extra replaces the whole top-level value; passing
    // projects swaps out the fixed project list.
    for (const auto& [key, value] : extra.items())
      workspace[key] = value;
    // A null settings value leaves the plugins key out altogether instead of storing null.
    if (!settings.is_null())
      workspace["plugins"] = {{"settings", {{std::string(pluginId), settings}}}};
    load(workspace.dump());
    PluginHost host;
    host.showNotice = [](std::string_view, std::string_view, const Json&) {};
    std::vector<PluginManifest> plugins;
    plugins.push_back(dayReconstructPlugin());
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, std::move(host)},
        std::move(plugins));
    // Both lookups are unwrapped without a check, since the plugin was just registered under
    // pluginId.
    api = *registry->getPluginApi(pluginId);
    cache = *registry->getPluginCache(pluginId);
  }

  PluginCommandContext context()
  {
    // The revision is the store's version when this is called, so a context made after a store
    // write carries the newer one; the key-value store provider always yields a null pointer.
    return PluginCommandContext{
        *api, *cache, *store, i18n, clock, static_cast<std::int64_t>(store->version()), [] {
          return Result<KeyValueStore*>(nullptr);
        }};
  }

  // A desk over the day as the store holds it now.
  DayDesk desk(LocalDate date)
  {
    // The fixture owns each context, so the reference given to DayDesk stays valid after this call
    // returns; unique_ptr keeps each context's address fixed as the vector grows.
    contexts.push_back(std::make_unique<PluginCommandContext>(context()));
    return DayDesk(*contexts.back(), date);
  }

  // Returns a null Json when the store holds no settings for the plugin.
  Json storedSettings() const { return store->getPluginSettings(pluginId).value_or(Json()); }

  std::unique_ptr<PluginRegistry> registry;
  PluginApi* api = nullptr;
  PluginCache* cache = nullptr;
  std::vector<std::unique_ptr<PluginCommandContext>> contexts;
};

// Monday's profile as stored settings: active 08:00–17:00 with the given breaks.
inline Json mondayProfile(bool active, const Json& breaks = Json::array())
{
  return {
      {"profile", {{"mon", {{"active", active}, {"start", "08:00"}, {"end", "17:00"}, {"breaks", breaks}}}}}};
}

inline Json range(std::string start, std::string end, std::string label = "")
{
  return {{"start", std::move(start)},
          {"end", std::move(end)},
          {"label", std::move(label)},
          {"source", "configured"}};
}

} // namespace tallyhour::day_reconstruct::testing
