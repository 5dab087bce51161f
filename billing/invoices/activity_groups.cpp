/*
 * Groups invoice line items by activity and shares the billed time and net amount out over the
 * groups. Lines with a string activity id group by that id, the others by a lowerGerman form of
 * the name, and durations are summed per group in first-seen order. Billable time and net cents
 * are then split in proportion by shareLargestRemainder, and each group gets its billable time and
 * its net amount converted back from cents.
 */
#include "billing/invoices/activity_groups.hpp"

#include "billing/invoices/invoice_math.hpp"
#include "core/base/text.hpp"

#include <algorithm>
#include <map>

namespace tallyhour {

Json activityGroups(const Json& lineItems, double rate, Time billableMs, Cents net,
                    const std::string& noActivity)
{
  Json groups = Json::array();
  std::map<std::string, std::size_t, std::less<>> positions;
  std::vector<std::int64_t> durations;
  for (const Json& line : lineItems) {
    const Json& activityId = line["activityId"];
    const std::string name =
        line["activityName"].is_string() ? trim(line["activityName"].get<std::string>()) : noActivity;
    // Lines without an id share a group when the lowerGerman form of their names agrees, for
    // example "Design" and "design".
    const std::string groupId = activityId.is_string()
                                    ? "id:" + activityId.get<std::string>()
                                    : "name:" + lowerGerman(name.empty() ? noActivity : name);
    const Time duration = line["durationMs"].get<Time>();
    // The index of the first line in a group is kept, so the group's hourly rate comes from its
    // first line.
    auto [found, added] = positions.try_emplace(groupId, groups.size());
    if (added) {
      groups.push_back(
          Json{{"groupId", groupId},
               {"activityId", activityId},
               {"activityName", name.empty() ? noActivity : name},
               {"durationMs", 0},
               {"billableMs", 0},
               {"hourlyRate", line["hourlyRate"].is_number() ? line["hourlyRate"].get<double>() : rate},
               {"netAmount", 0},
               {"entryIds", Json::array()},
               {"lineItemCount", 0}});
      durations.push_back(0);
    }
    Json& group = groups[found->second];
    durations[found->second] += duration;
    group["durationMs"] = durations[found->second];
    group["entryIds"].push_back(line["entryId"]);
    group["lineItemCount"] = group["lineItemCount"].get<std::int64_t>() + 1;
  }

  // A billable time in whole quarter hours is shared out in quarter-hour units: 6 quarters over
  // durations of 40 and 20 minutes give 4 and 2 quarters, that is 60 and 30 minutes.
  const bool inQuarters = billableMs % quarterHourMs == 0;
  const Time unit = inQuarters ? quarterHourMs : 1;
  const std::vector<std::int64_t> units = shareLargestRemainder(billableMs / unit, durations);
  std::vector<std::int64_t> billable(units.size());
  std::ranges::transform(units, billable.begin(), [&](std::int64_t share) { return share * unit; });
  // When every group gets zero billable time, the cents are weighted by the captured durations
  // instead.
  const bool noneBillable = std::ranges::all_of(billable, [](std::int64_t share) { return share == 0; });
  const std::vector<std::int64_t> cents = shareLargestRemainder(net, noneBillable ? durations : billable);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i]["billableMs"] = billable[i];
    groups[i]["netAmount"] = amountOf(cents[i]);
  }
  return groups;
}

} // namespace tallyhour
