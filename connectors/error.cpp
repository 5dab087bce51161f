/*
 * Turns a Failure into its JSON error object, adding field and recipient only when they are
 * non-empty.
 */
#include "connectors/error.hpp"

namespace tallyhour::connectors {

Json toJson(const Failure& failure)
{
  Json value{{"error", failure.code}};
  if (!failure.field.empty())
    value["field"] = failure.field;
  if (!failure.recipient.empty())
    value["recipient"] = failure.recipient;
  return value;
}

} // namespace tallyhour::connectors
