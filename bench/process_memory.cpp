/*
 * Reads Linux /proc to find a process and every process started below it, then sums the resident
 * memory of that tree by kind of process. allProcesses takes one snapshot of every numbered
 * entry's stat line. subtree walks that snapshot breadth-first from a root. kindOf sorts each
 * member into a bucket, and readRollup reads its totals from smaps_rollup. Each public function
 * takes a fresh snapshot, so a process that starts after the snapshot is not seen.
 */
#include "bench/process_memory.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace tallyhour::bench {

namespace {

// One process as its stat line gives it: its id, its parent's id and the command name the kernel
// keeps.
struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;
};

std::vector<ProcessInfo> allProcesses()
{
  std::vector<ProcessInfo> processes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string id = entry.path().filename().string();
    ProcessInfo info;
    // from_chars needs a leading number, so entries such as "self" or "sys" are skipped.
    if (std::from_chars(id.data(), id.data() + id.size(), info.pid).ec != std::errc())
      continue;
    std::ifstream statFile(entry.path() / "stat");
    std::string stat;
    if (!std::getline(statFile, stat))
      continue; // ended meanwhile
    // "pid (name) state ppid ...": the name may hold spaces and parentheses itself.
    const auto open = stat.find('(');
    // rfind takes the last ')', so a command name that itself holds parentheses, such as "a) (b",
    // is still cut at the right place.
    const auto close = stat.rfind(')');
    // The tail after ')' must hold at least the space, the state letter and more before
    // substr(close + 2) is read.
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
      continue;
    info.name = stat.substr(open + 1, close - open - 1);
    // close + 2 skips ") ", so the stream starts at the one-letter state, which is read and
    // dropped to reach the parent id.
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    rest >> state >> info.parent;
    processes.push_back(std::move(info));
  }
  return processes;
}

std::vector<ProcessInfo> subtree(const std::vector<ProcessInfo>& processes, pid_t root)
{
  std::vector<ProcessInfo> found;
  for (const auto& process : processes)
    if (process.pid == root)
      found.push_back(process);
  // found grows while it is scanned, so the loop uses an index. Each member costs one pass over
  // all processes. If root is not in the snapshot, found stays empty.
  for (std::size_t next = 0; next < found.size(); ++next)
    for (const auto& process : processes)
      if (process.parent == found[next].pid)
        found.push_back(process);
  return found;
}

// The kernel cuts command names to 15 characters: "WebKitWebProces", "WebKitNetworkPr".
std::string kindOf(const ProcessInfo& process, pid_t root)
{
  if (process.pid == root)
    return "app";
  if (process.name.starts_with("WebKitWebProc"))
    return "web";
  if (process.name.starts_with("WebKitNetwork"))
    return "network";
  return "other";
}

// Returns false when the file cannot be read or has no Rss line, for example because the process
// has ended. pssKiB stays 0 when no Pss line is present.
bool readRollup(pid_t pid, ResidentMemory& memory)
{
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  bool any = false;
  // The first line names the address range; the rest are "Key:   value kB".
  for (std::string line; std::getline(rollup, line);) {
    std::istringstream fields(line);
    std::string key;
    long value = 0;
    // The first line's second field is not a number, so it fails here and is skipped.
    if (!(fields >> key >> value))
      continue;
    if (key == "Rss:")
      memory.rssKiB = value, any = true;
    else if (key == "Pss:")
      memory.pssKiB = value;
  }
  return any;
}

} // namespace

std::map<std::string, ResidentMemory> residentMemoryOfTree(pid_t root)
{
  std::map<std::string, ResidentMemory> byKind;
  for (const auto& process : subtree(allProcesses(), root)) {
    ResidentMemory memory;
    if (!readRollup(process.pid, memory))
      continue;
    // operator[] creates a zeroed sum the first time a kind is seen.
    auto& sum = byKind[kindOf(process, root)];
    sum.rssKiB += memory.rssKiB;
    sum.pssKiB += memory.pssKiB;
  }
  return byKind;
}

pid_t findDescendant(pid_t ancestor, const std::string& name)
{
  // subtree lists processes generation by generation, so the match nearest in generations wins;
  // the ancestor itself never counts.
  for (const auto& process : subtree(allProcesses(), ancestor))
    if (process.pid != ancestor && process.name == name)
      return process.pid;
  return 0;
}

} // namespace tallyhour::bench
