/*
 * Reads the system wall clock as whole milliseconds since the Unix epoch, dropping any finer part.
 */
#include "core/base/clock.hpp"

#include <chrono>

namespace tallyhour {

std::int64_t SystemClock::now() const
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace tallyhour
