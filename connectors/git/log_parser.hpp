#pragma once

#include "connectors/git/repository.hpp"

#include <string_view>
#include <vector>

namespace tallyhour::connectors::git {

// The `log` output of `--format=%H%x1f%aI%x1f%aE%x1f%s%x1e`: one record per commit, ended by 0x1E,
// its fields split by 0x1F. Records without a 40- or 64-digit hash or without an author date are
// skipped; the hash comes back in lower case, the e-mail cut to 254 and the subject to 300
// characters.
std::vector<Commit> parseLog(std::string_view output);

} // namespace tallyhour::connectors::git
