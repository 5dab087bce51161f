#pragma once

#include "billing/money/money.hpp"
#include "core/model/model.hpp"

#include <string>

namespace tallyhour {

// The invoice's billed time and net amount split by activity: the line items grouped by activity
// (id, else the lower-cased name, lines without activity under `noActivity`), in the order of each
// group's first line. The rounded time is shared in proportion to the groups' durations (in quarter
// hours when it is a whole number of them, else in milliseconds), the net cents in proportion to
// the shared times (to the durations when every share is 0), so the groups add up to the invoice.
Json activityGroups(const Json& lineItems, double rate, Time billableMs, Cents net,
                    const std::string& noActivity);

} // namespace tallyhour
