#pragma once

// Moving a finished temporary file to its final name without ever replacing what is there. Internal
// to this library; declared here so both strategies are tested where the file system offers both.

#include "core/base/error.hpp"

namespace tallyhour::shell {

// Refusals: `exists` when the target name is taken, `unsupported` when the file system lacks the
// strategy, `writeFailed` otherwise. Names are relative to the folder `dir`.
[[nodiscard]] Result<void> renameNoReplace(int dir, const char* from, const char* to);
[[nodiscard]] Result<void> linkNoReplace(int dir, const char* from, const char* to);

// renameNoReplace, falling back to linkNoReplace where the file system cannot do it; never
// `unsupported`.
[[nodiscard]] Result<void> moveNoReplace(int dir, const char* from, const char* to);

} // namespace tallyhour::shell
