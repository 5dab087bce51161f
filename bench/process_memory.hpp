#pragma once

#include <map>
#include <string>
#include <sys/types.h>

namespace tallyhour::bench {

// What one kind of process holds, in KiB. RSS counts every shared page in full in each process that
// maps it; PSS shares such pages out among the processes, so PSS sums add up to what the machine pays.
struct ResidentMemory {
  long rssKiB = 0;
  long pssKiB = 0;
};

// The resident memory of `root` and every process below it, summed by kind: "app" for `root`
// itself, "web" and "network" for the web engine's helper processes, "other" for the rest (sandbox
// launchers, bus proxies). Processes that end while being read are left out.
std::map<std::string, ResidentMemory> residentMemoryOfTree(pid_t root);

// The first process below `ancestor` whose command name is `name`, or 0.
pid_t findDescendant(pid_t ancestor, const std::string& name);

} // namespace tallyhour::bench
