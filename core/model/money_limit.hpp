#pragma once

namespace tallyhour {

// Hourly rates and budget amounts stay below this: a rate times any stretch of time then stays far
// within the cents a JSON number holds exactly. Larger values are refused when typed and dropped when
// read.
inline constexpr double moneyInputLimit = 1e9;

} // namespace tallyhour
