/*
 * Reads, writes and applies the calendar's customer and project filter. Reading keeps a field only
 * when it is a string that still names a record, or "none" for the customer; anything else stays
 * "all". passesCalendarFilter checks the project first and then the customer of the entry's
 * project, and its entry overload also applies the tag filter.
 */
#include "core/calendar/calendar_filter.hpp"

namespace tallyhour {

CalendarFilter readCalendarFilter(const RecordLookup& lookup, const Json& value)
{
  CalendarFilter filter;
  if (!value.is_object())
    return filter;
  if (const auto customer = value.find("customerId"); customer != value.end() && customer->is_string()) {
    const auto& id = customer->get_ref<const std::string&>();
    // "none" names no record, so it is taken without a lookup.
    if (id == "none" || lookup.customer(id))
      filter.customerId = id;
  }
  if (const auto project = value.find("projectId"); project != value.end() && project->is_string()) {
    const auto& id = project->get_ref<const std::string&>();
    if (lookup.project(id))
      filter.projectId = id;
  }
  return filter;
}

Json toJson(const CalendarFilter& filter)
{
  return Json{{"customerId", filter.customerId}, {"projectId", filter.projectId}};
}

bool passesCalendarFilter(const RecordLookup& lookup, const CalendarFilter& filter,
                          std::string_view projectId)
{
  // A mismatched project ends the check before any customer lookup.
  if (filter.projectId != "all" && filter.projectId != projectId)
    return false;
  if (filter.customerId == "all")
    return true;
  const Customer* customer = lookup.customerOf(lookup.project(projectId));
  // "none" passes only projects without a customer; an id passes only projects of that customer.
  return filter.customerId == "none" ? customer == nullptr : customer && customer->id == filter.customerId;
}

bool passesCalendarFilter(const RecordLookup& lookup, const CalendarFilter& filter, const TimeEntry& entry)
{
  return filter.tags.matches(entry) && passesCalendarFilter(lookup, filter, entry.projectId);
}

} // namespace tallyhour
