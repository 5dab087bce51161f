#pragma once

#include "connectors/git/repository.hpp"

#include <string_view>
#include <vector>

namespace tallyhour::connectors::git {

// The format string and the separating option of the `log` output that `parseLog` reads.
inline constexpr std::string_view logFormat = "--format=%H%x00%aI%x00%aE%x00%s";
inline constexpr std::string_view logSeparation = "-z";

// The `log` output of `logFormat` with `logSeparation`: per commit four fields, each ended by a NUL
// byte, which git never prints from a commit's own text. A record whose hash is not 40 or 64
// hexadecimal digits, whose author date is empty or holds anything but digits and "+-:TZ", or whose
// e-mail holds a control character is skipped; the subject, free text, ends at its first control
// character other than a tab. The hash comes back in lower case, the e-mail cut to 254 and the
// subject to 300 characters. Output that ends inside a record is `failed`: git did not finish it.
[[nodiscard]] Result<std::vector<Commit>> parseLog(std::string_view output);

} // namespace tallyhour::connectors::git
