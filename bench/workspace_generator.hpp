#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tallyhour::bench {

// How large a generated workspace is. The defaults describe a long-running freelance workspace: a few
// years of entries over many projects, with invoices, plugin data and a running timer.
struct WorkspaceShape {
  int entries = 100'000;
  int projects = 1'000;
  int customers = 200;
  int invoices = 500;
  int activities = 400; // a tenth of them global, the rest spread over projects
  int blockedAreas = 24;
  int taggedEntries = 10'000; // tagging plugin records
  int appointments = 2'000;   // calendar plugin records
  int notes = 300;            // notes plugin records
  int maxInvoiceEntries = 60; // each invoice bills 5 to this many entries
  std::uint64_t seed = 0x7a11'4f00'2026'0101;
};

// The JSON text of a stored workspace of the given shape, in the layout the app writes. The same
// shape and seed always give the same bytes, so runs and machines compare. Every record is valid:
// loading the text drops nothing.
std::string generateWorkspaceJson(const WorkspaceShape& shape = {});

// Makes `folder` a data folder as a previous run of the app with this workspace would have left it:
// the generated state as the default workspace's record. False when it could not be written.
bool prepareDataFolder(const std::filesystem::path& folder, const WorkspaceShape& shape = {});

} // namespace tallyhour::bench
