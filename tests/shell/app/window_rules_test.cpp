/*
 * Checks the window rules that need no display: when a window opens maximised for a given screen
 * size and scale, and how a proposed download name is cleaned and numbered so it never lands on a
 * name that is already taken. The naming rule takes an "exists" predicate, so the table cases run
 * on sets of names without touching a disk. The last test feeds it the real folder check, where a
 * name the file system refuses to look up counts as taken.
 */
#include "shell/app/window_rules.hpp"
#include "tests/shell/shell_test_support.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tallyhour::shell {
namespace {

TEST(WindowRules, MaximisesWhenTheWindowAndMarginDoNotFitInLogicalPixels)
{
  struct Case {
    double width, height, scale;
    bool maximised;
  };
  // The edge is 1760 by 1080 logical pixels, where logical means physical divided by scale. 1759
  // or 1079 maximises. 3840x2160 at 2 is 1920x1080 logical, so it does not maximise. At 2.5 the
  // same screen is 1536x864 logical, so it does.
  const Case cases[] = {
      {1920, 1080, 1, false}, {1600, 900, 1, true},  {1920, 1080, 1.25, true}, {1760, 1080, 1, false},
      {1759, 1080, 1, true},  {1760, 1079, 1, true}, {3840, 2160, 2, false},   {3840, 2160, 2.5, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shouldMaximise(c.width, c.height, c.scale), c.maximised)
        << c.width << "x" << c.height << "@" << c.scale;
  }
}

TEST(WindowRules, DownloadNamesAvoidExistingFilesAndBadNames)
{
  struct Case {
    std::optional<std::string_view> proposed;
    std::set<std::string> existing;
    std::string expected;
  };
  // The plain name and every numbered name from 2 to 9999 are taken here. The last case then
  // expects the plain name back once the numbers run out.
  std::set<std::string> allTaken{"report.csv"};
  for (int n = 2; n <= 9999; ++n)
    allTaken.insert("report (" + std::to_string(n) + ").csv");
  // The number goes before the last extension, so archive.tar.gz becomes archive.tar (2).gz. The
  // whole .plain.json or .enc.json suffix is kept together. Spaces around a name are trimmed, and
  // a leading-dot name has no extension. Path parts are dropped. A name that is empty, blank, "."
  // or "..", missing, or unreadable as text falls back to tallyhour-download.
  const Case cases[] = {
      {"report.csv", {}, "report.csv"},
      {"report.csv", {"report.csv"}, "report (2).csv"},
      {"report.csv", {"report.csv", "report (2).csv"}, "report (3).csv"},
      {"  notes  ", {"notes"}, "notes (2)"},
      {".bashrc", {".bashrc"}, ".bashrc (2)"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (2).gz"},
      {"tallyhour-backup-2026-01-01.plain.json",
       {"tallyhour-backup-2026-01-01.plain.json"},
       "tallyhour-backup-2026-01-01 (2).plain.json"},
      {"b.enc.json", {"b.enc.json", "b (2).enc.json"}, "b (3).enc.json"},
      {".enc.json", {".enc.json"}, ".enc (2).json"},
      {"..", {}, "tallyhour-download"},
      {".", {}, "tallyhour-download"},
      {"   ", {}, "tallyhour-download"},
      {std::nullopt, {}, "tallyhour-download"},
      {"\xff\xfe.csv", {}, "tallyhour-download"},
      {"../../etc/passwd", {}, "passwd"},
      {"report.csv", allTaken, "report.csv"},
  };
  for (const auto& c : cases) {
    // The predicate reads this case's set, so each case sees only its own existing names.
    const auto exists = [&](const std::string& name) { return c.existing.contains(name); };
    EXPECT_EQ(downloadName(c.proposed, exists), c.expected) << c.proposed.value_or("<none>");
  }
}

TEST(WindowRules, ANameTheFileSystemRefusesCountsAsTakenInsteadOfThrowing)
{
  const testing::TempDir folder;
  testing::writeFile(folder / "report.csv", "x");
  EXPECT_TRUE(downloadNameTaken(folder.path(), "report.csv"));
  EXPECT_FALSE(downloadNameTaken(folder.path(), "report (2).csv"));
  // 300 bytes is above the usual 255-byte name limit, so looking this name up fails, and that
  // failure must come back as "taken" rather than an exception.
  const std::string overLong(300, 'n');
  EXPECT_TRUE(downloadNameTaken(folder.path(), overLong));
  EXPECT_EQ(downloadName(overLong + ".csv",
                         [&](const std::string& name) { return downloadNameTaken(folder.path(), name); }),
            overLong + ".csv")
      << "every numbered name is refused as well, so the plain one is left to fail in WebKit";
}

} // namespace
} // namespace tallyhour::shell
