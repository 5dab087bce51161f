#pragma once

#include <string>
#include <vector>

namespace tallyhour::shell {

// Starts `arguments[0]` (searched on PATH) with exactly these arguments — no shell, so nothing in
// them is expanded or split — and waits for it. True only when it started and exited with status 0.
bool runToSuccess(const std::vector<std::string>& arguments);

} // namespace tallyhour::shell
