/*
 * Brings JSON answered by plugins' calendar functions into the fixed shapes the calendar draws.
 * Each public function hands its list to `eachOf` with a per-entry lambda, and returning
 * `std::nullopt` drops the entry. The helpers in the anonymous namespace each read one field and
 * fall back to null, an empty value or a default when it is missing or of the wrong type. The sync
 * state is the one single object rather than a list.
 */
#include "core/plugins/provider_values.hpp"

#include "core/base/text.hpp"
#include "core/plugins/json_fields.hpp"
#include "core/plugins/manifest.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhour {
namespace {

// Upper bound handed to `firstCharacters` for a sync state's label.
constexpr std::size_t syncLabelLimit = 300;

std::optional<std::string> optionalTextOf(const Json& object, std::string_view field)
{
  const auto found = object.find(field);
  // A field of any type other than string counts as absent, e.g. `"title": 5` reads as no title.
  if (found == object.end() || !found->is_string())
    return std::nullopt;
  return found->get<std::string>();
}

// A required text: present and not empty.
std::optional<std::string> requiredText(const Json& object, std::string_view field)
{
  auto text = optionalTextOf(object, field);
  // An empty string is treated the same as a missing one, so `"label": ""` fails the rule.
  return text && !text->empty() ? text : std::nullopt;
}

Json textOrNull(const Json& object, std::string_view field)
{
  auto text = optionalTextOf(object, field);
  return text ? Json(std::move(*text)) : Json(nullptr);
}

Json hueOf(const Json& object)
{
  const auto found = object.find("hue");
  // Integers pass too, since `get<double>` converts them; only non-numbers and infinite or NaN
  // values become null.
  if (found == object.end() || !found->is_number() || !std::isfinite(found->get<double>()))
    return nullptr;
  return *found;
}

Json iconOf(const Json& object)
{
  auto icon = optionalTextOf(object, "icon");
  // An icon that `isIconName` rejects becomes null rather than being kept as text.
  return icon && isIconName(*icon) ? Json(std::move(*icon)) : Json(nullptr);
}

// Numbers are ids too: plugins keep what their sources hand them.
std::optional<std::string> idOf(const Json& object)
{
  const auto found = object.find("id");
  if (found == object.end())
    return std::nullopt;
  // Integer ids are printed in decimal, e.g. `42` becomes `"42"`.
  if (found->is_number_integer())
    return std::to_string(found->get<std::int64_t>());
  // Non-integer numbers keep their JSON text, e.g. `1.5` becomes `"1.5"`.
  if (found->is_number())
    return found->dump();
  // Strings must be non-empty; booleans, objects and arrays give no id, which drops the entry.
  return requiredText(object, "id");
}

std::optional<std::int64_t> timeOf(const Json& object, std::string_view field)
{
  const auto found = object.find(field);
  if (found == object.end() || !found->is_number() || !std::isfinite(found->get<double>()))
    return std::nullopt;
  // The cast truncates toward zero, e.g. `1000.9` becomes `1000`.
  return static_cast<std::int64_t>(found->get<double>());
}

// Each object of the list that `normalise` accepts, in order.
Json eachOf(const Json& list, const std::function<std::optional<Json>(const Json&)>& normalise)
{
  Json kept = Json::array();
  // Anything but an array yields an empty list rather than an error.
  if (!list.is_array())
    return kept;
  for (const Json& entry : list) {
    // Non-object entries are skipped without a trace.
    if (!entry.is_object())
      continue;
    if (auto value = normalise(entry))
      kept.push_back(std::move(*value));
  }
  return kept;
}

Json confirmationOf(const Json& action)
{
  const auto found = action.find("confirm");
  if (found == action.end() || !found->is_object())
    return nullptr;
  const auto title = requiredText(*found, "title");
  const auto message = requiredText(*found, "message");
  // A confirmation missing its title or message becomes null; the action itself is still kept.
  if (!title || !message)
    return nullptr;
  // Only the exact text `danger` keeps that tone; any other tone, or none, becomes `default`.
  return Json{{"title", *title},
              {"message", *message},
              {"confirmLabel", textOrNull(*found, "confirmLabel")},
              {"tone", optionalTextOf(*found, "tone") == "danger" ? "danger" : "default"}};
}

} // namespace

Json normaliseCalendarItems(const Json& items)
{
  return eachOf(items, [](const Json& item) -> std::optional<Json> {
    const auto id = idOf(item);
    const auto start = timeOf(item, "start");
    const auto end = timeOf(item, "end");
    // The end must be strictly after the start, so `start 1000, end 1000` is dropped as
    // zero-length.
    if (!id || !start || !end || *end <= *start)
      return std::nullopt;
    // Only `conflict` and `warning` survive as states; every other value becomes null, and a
    // missing title becomes an empty string.
    const auto state = optionalTextOf(item, "state");
    return Json{{"id", *id},
                {"title", optionalTextOf(item, "title").value_or("")},
                {"subtitle", textOrNull(item, "subtitle")},
                {"start", *start},
                {"end", *end},
                {"allDay", flagOf(item, "allDay", false)},
                {"readOnly", flagOf(item, "readOnly", false)},
                {"hue", hueOf(item)},
                {"state", state == "conflict" || state == "warning" ? Json(*state) : Json(nullptr)},
                {"icon", iconOf(item)}};
  });
}

Json normaliseMenuEntries(const Json& entries)
{
  return eachOf(entries, [](const Json& entry) -> std::optional<Json> {
    const auto id = idOf(entry);
    const auto label = requiredText(entry, "label");
    if (!id || !label)
      return std::nullopt;
    return Json{{"id", *id},
                {"label", *label},
                {"icon", iconOf(entry)},
                {"danger", flagOf(entry, "danger", false)},
                {"disabled", flagOf(entry, "disabled", false)}};
  });
}

Json normaliseModeFilters(const Json& filters)
{
  return eachOf(filters, [](const Json& filter) -> std::optional<Json> {
    const auto id = idOf(filter);
    const auto label = requiredText(filter, "label");
    if (!id || !label)
      return std::nullopt;
    // `visible` defaults to true, so a filter is hidden only when it says false.
    return Json{
        {"id", *id}, {"label", *label}, {"hue", hueOf(filter)}, {"visible", flagOf(filter, "visible", true)}};
  });
}

Json normaliseToolbarActions(const Json& actions)
{
  return eachOf(actions, [](const Json& action) -> std::optional<Json> {
    const auto id = idOf(action);
    const auto label = requiredText(action, "label");
    if (!id || !label)
      return std::nullopt;
    return Json{{"id", *id},
                {"label", *label},
                {"icon", iconOf(action)},
                {"iconOnly", flagOf(action, "iconOnly", false)},
                {"disabled", flagOf(action, "disabled", false)},
                {"confirm", confirmationOf(action)}};
  });
}

Json normaliseSyncState(const Json& state)
{
  if (!state.is_object())
    return nullptr;
  const auto status = optionalTextOf(state, "status");
  constexpr std::string_view statuses[] = {"idle", "syncing", "pending", "blocked", "error"};
  // The status must equal one of the five names exactly, case included; otherwise the whole state
  // is null.
  if (!status || std::ranges::find(statuses, *status) == std::end(statuses))
    return nullptr;
  // A missing label becomes empty, and a long one is cut to `syncLabelLimit` characters.
  return Json{{"status", *status},
              {"label", firstCharacters(optionalTextOf(state, "label").value_or(""), syncLabelLimit)}};
}

} // namespace tallyhour
