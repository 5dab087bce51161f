// tallyhour-cli: loads a workspace file the way the app does and prints what it holds.
#include "core/clock.hpp"
#include "core/format.hpp"
#include "core/i18n.hpp"
#include "core/normalise.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tallyhour {
namespace {

constexpr std::string_view usage = "usage: tallyhour-cli <workspace.json>";

// The whole file, or a message saying why it could not be read.
std::expected<std::string, std::string> readFile(const std::filesystem::path& path)
{
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    return std::unexpected("it is a folder, not a file");
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::unexpected(std::strerror(errno));
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad())
    return std::unexpected(std::strerror(errno));
  return text;
}

// Loading never refuses JSON, it falls back to an empty workspace; for a file named on the command
// line that would hide a mistake, so anything but an object at the top is refused here.
bool startsWithObject(std::string_view text)
{
  const auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{';
}

void printSummary(const NormalisedWorkspace& loaded)
{
  const auto& state = loaded.state;
  Time tracked = 0;
  for (const auto& entry : state.entries)
    tracked += entry.durationMs;

  const std::pair<std::string_view, std::size_t> counts[] = {
      {"Projects", state.projects.size()}, {"Activities", state.activities.size()},
      {"Entries", state.entries.size()},   {"Customers", state.customers.size()},
      {"Invoices", state.invoices.size()}, {"Blocked areas", state.blockedAreas.size()},
  };
  for (const auto& [label, count] : counts)
    std::printf("%-15s %zu\n", std::string(label).c_str(), count);
  std::printf("%-15s %s\n", "Tracked hours", formatHours(Language::en, tracked).c_str());

  const auto& dropped = loaded.dropped;
  if (dropped.total() == 0)
    return;
  std::string details;
  const std::pair<std::string_view, std::optional<int>> kinds[] = {
      {"customers", dropped.customers},   {"projects", dropped.projects},
      {"activities", dropped.activities}, {"entries", dropped.entries},
      {"invoices", dropped.invoices},     {"blocked areas", dropped.blockedAreas},
  };
  for (const auto& [kind, count] : kinds) {
    if (count.value_or(0) == 0)
      continue;
    if (!details.empty())
      details += ", ";
    details += std::string(kind) + ": " + std::to_string(*count);
  }
  std::printf("%-15s %d invalid records skipped (%s)\n", "Dropped", dropped.total(), details.c_str());
}

int run(int argc, char** argv)
{
  const SystemClock clock;
  const I18n i18n(Language::en);

  if (argc < 2) {
    std::cout << usage << "\n\nAn empty workspace holds:\n";
    printSummary(NormalisedWorkspace{});
    return 0;
  }
  const std::string_view argument = argv[1];
  if (argument == "-h" || argument == "--help") {
    std::cout << usage << '\n';
    return 0;
  }
  if (argc > 2) {
    std::cerr << usage << '\n';
    return 1;
  }

  const auto text = readFile(argv[1]);
  if (!text) {
    std::cerr << "tallyhour-cli: cannot read " << argument << ": " << text.error() << '\n';
    return 1;
  }
  if (!startsWithObject(*text)) {
    std::cerr << "tallyhour-cli: " << argument << " is not a workspace file (expected a JSON object)\n";
    return 1;
  }
  const auto loaded = normaliseWorkspaceText(*text, {clock, i18n});
  if (!loaded) {
    std::cerr << "tallyhour-cli: " << argument << " is not valid JSON: " << loaded.error().message << '\n';
    return 1;
  }
  printSummary(*loaded);
  return 0;
}

} // namespace
} // namespace tallyhour

int main(int argc, char** argv)
{
  return tallyhour::run(argc, argv);
}
