/*
 * Tests the git connector: gitActivityLog reading one repository's commits in a time window,
 * gitFindRepositories searching a folder tree, runGit's limits, and parseLog on hand-made output.
 * Each GitTest builds real repositories through the fixture under its own temporary folder, with
 * HOME pointed inside it. Several tests set git up so that it would run a marker script or forge a
 * record, prove the set-up with a plain git call, and then check that the connector's call leaves
 * no marker and returns only real commits. One test runs the search in a child process, under
 * setpriv when run as root.
 */
#include "connectors/git/log_parser.hpp"
#include "connectors/git/repository.hpp"
#include "git_fixture.hpp"
#include "test_environment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

extern char** environ;

namespace tallyhour::test {
namespace {

using namespace connectors::git;
namespace fs = std::filesystem;

constexpr std::int64_t march1 = 1740787200; // 2025-03-01T00:00:00Z
constexpr std::int64_t day = 86400;

// Every test on folders of its own, with a home folder of its own so the machine's git settings
// play no part.
class GitTest : public ::testing::Test {
protected:
  // HOME points at root_/home, created here, so the global git settings a test reads or writes
  // with --global stay inside the test's folder.
  GitTest() : home_("HOME", (root_ / "home").string()) { fs::create_directories(root_ / "home"); }

  // Every repository lives under root_/work; path("") is that folder itself, used as the search
  // root.
  fs::path path(const std::string& relative) const { return root_ / "work" / relative; }

  // By default the window is all of 2025, the end given with a +01:00 offset.
  connectors::Result<ActivityLog> readLog(const fs::path& repository, std::string since = "2025-01-01",
                                          std::string until = "2025-12-31T23:59:59+01:00",
                                          const GitLimits& limits = {})
  {
    return gitActivityLog({repository.string(), std::move(since), std::move(until)}, limits);
  }

  // Paths are relative to `root` and keep the order the search returned them in.
  std::vector<std::string> found(const fs::path& root)
  {
    const auto search = gitFindRepositories(root.string());
    EXPECT_TRUE(search) << search.error().code;
    std::vector<std::string> relative;
    for (const auto& repository : search->repositories)
      relative.push_back(fs::relative(repository.path, root).string());
    return relative;
  }

  // Declared before home_, so it is constructed first; home_'s initializer reads it.
  testing::TempDir root_;
  testing::ScopedEnv home_;
};

std::vector<std::string> subjects(const ActivityLog& log)
{
  std::vector<std::string> result;
  for (const auto& commit : log.commits)
    result.push_back(commit.subject);
  return result;
}

// Every file and folder below `folder` with its content.
std::map<std::string, std::string> contents(const fs::path& folder)
{
  std::map<std::string, std::string> result;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string content = "(folder)";
    if (!entry.is_directory()) {
      std::ifstream input(entry.path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(input), {});
    }
    result[fs::relative(entry.path(), folder).string()] = std::move(content);
  }
  return result;
}

// The files and folders below `folder` written, added or removed since `before` was taken.
std::vector<std::string> changes(const std::map<std::string, std::string>& before, const fs::path& folder)
{
  const auto after = contents(folder);
  std::vector<std::string> changed;
  for (const auto& [path, content] : after) {
    if (const auto old = before.find(path); old == before.end() || old->second != content)
      changed.push_back(path);
  }
  for (const auto& [path, content] : before) {
    if (!after.contains(path))
      changed.push_back(path);
  }
  return changed;
}

TEST_F(GitTest, ReadsTheCommitsOfTwoAuthorsInTheWindowNewestFirst)
{
  std::vector<FixtureCommit> commits;
  for (int i = 0; i < 10; ++i) {
    // Odd i is Bob's commit. Each commit is at 09:00 UTC on day i, which is 10:00 at +01:00, so
    // the window from 03-03 to the end of 03-06 holds i = 2 to 5.
    commits.push_back({i % 2 ? "Bob@Example.org" : "alice@example.org", march1 + i * day + 9 * 3600,
                       "Change " + std::to_string(i)});
  }
  makeRepository(path("app"), commits);
  // The configured address has spaces around it; userEmail must come back trimmed.
  runGitForTest(path("app"), {"config", "user.email", "  alice@example.org "});

  const auto result = readLog(path("app"), "2025-03-03", "2025-03-06T23:59:59+01:00");
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_EQ(subjects(*result), (std::vector<std::string>{"Change 5", "Change 4", "Change 3", "Change 2"}));
  EXPECT_EQ(result->commits[0].authorEmail, "Bob@Example.org");
  EXPECT_EQ(result->commits[1].authorEmail, "alice@example.org");
  EXPECT_EQ(result->commits[0].authorDate, "2025-03-06T10:00:00+01:00");
  EXPECT_EQ(result->commits[0].sha.size(), 40u);
  // main is Change 9, so main~4 is Change 5, the newest in the window; rev-parse ends with a
  // newline, hence the first 40 characters.
  EXPECT_EQ(result->commits[0].sha, runGitForTest(path("app"), {"rev-parse", "main~4"}).substr(0, 40));
  EXPECT_EQ(result->userEmail, "alice@example.org");
  EXPECT_FALSE(result->truncated);
  EXPECT_EQ(result->repository.path, fs::canonical(path("app")).string());
  EXPECT_EQ(result->repository.name, "app");

  // A bare date is the whole day, whatever the time of day the log is read at.
  const auto oneDay = readLog(path("app"), "2025-03-04", "2025-03-04");
  ASSERT_TRUE(oneDay) << oneDay.error().code;
  EXPECT_EQ(subjects(*oneDay), std::vector<std::string>{"Change 3"});

  const auto json = toJson(*result);
  EXPECT_EQ(json["commits"][0]["subject"], "Change 5");
  EXPECT_EQ(json["repository"]["name"], "app");
}

TEST_F(GitTest, LeavesMergeCommitsOutButReadsEveryBranch)
{
  // Marks are 1 to 5: "on feature" branches from base, the merge joins marks 2 and 3 on main, and
  // "unmerged work" stays only on feature. The log keeps it and drops the merge.
  makeRepository(path("app"), {{"a@example.org", march1, "base"},
                               {"a@example.org", march1 + day, "on main"},
                               {"b@example.org", march1 + 2 * day, "on feature", {1}, "feature"},
                               {"a@example.org", march1 + 3 * day, "Merge branch 'feature'", {2, 3}},
                               {"b@example.org", march1 + 4 * day, "unmerged work", {3}, "feature"}});
  const auto result = readLog(path("app"));
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_EQ(subjects(*result), (std::vector<std::string>{"unmerged work", "on feature", "on main", "base"}));
}

TEST_F(GitTest, ASubfolderReportsItsTopLevelAndANestedRepositoryItself)
{
  // The subfolder src/deep has no repository of its own and resolves to outer; libs/inner is a
  // separate repository inside outer.
  makeRepository(path("outer"), {{"a@example.org", march1, "outer commit"}});
  fs::create_directories(path("outer/src/deep"));
  makeRepository(path("outer/libs/inner"), {{"a@example.org", march1, "inner commit"}});

  const auto fromSubfolder = readLog(path("outer/src/deep"));
  ASSERT_TRUE(fromSubfolder) << fromSubfolder.error().code;
  EXPECT_EQ(fromSubfolder->repository.path, fs::canonical(path("outer")).string());
  EXPECT_EQ(subjects(*fromSubfolder), std::vector<std::string>{"outer commit"});

  const auto inner = readLog(path("outer/libs/inner"));
  ASSERT_TRUE(inner) << inner.error().code;
  EXPECT_EQ(inner->repository.name, "inner");
  EXPECT_EQ(subjects(*inner), std::vector<std::string>{"inner commit"});

  // The search does not look inside a repository.
  EXPECT_EQ(found(path("")), std::vector<std::string>{"outer"});
}

TEST_F(GitTest, SymbolicLinksAreResolvedForARequestButNotFollowedByTheSearch)
{
  makeRepository(path("real/app"), {{"a@example.org", march1, "commit"}});
  fs::create_directories(path("links"));
  fs::create_directory_symlink(path("real/app"), path("links/app-link"));
  // A link back to its own folder would make a search that followed links descend forever.
  fs::create_directory_symlink(path("links"), path("links/loop"));

  const auto viaLink = readLog(path("links/app-link"));
  ASSERT_TRUE(viaLink) << viaLink.error().code;
  EXPECT_EQ(viaLink->repository.path, fs::canonical(path("real/app")).string());
  EXPECT_EQ(found(path("links")), std::vector<std::string>{});

  // A ".git" that is a link to a repository's folder still marks a repository.
  fs::create_directories(path("linked-git"));
  fs::create_directory_symlink(path("real/app/.git"), path("linked-git/.git"));
  // Results come in name order, and real/app is found only through its real folder.
  EXPECT_EQ(found(path("")), (std::vector<std::string>{"linked-git", "real/app"}));
}

TEST_F(GitTest, PathsWithSpacesAndQuotesTravelAsTheyAre)
{
  // The name holds shell syntax that would create files named pwned and pwned2 if the path passed
  // through a shell; the loop below checks that none appears under root_.
  const std::string name = "my 'quoted' \"repo\" $(touch pwned); `touch pwned2`";
  makeRepository(path(name), {{"a@example.org", march1, "a subject with \"quotes\" and 'more'"}});
  const auto result = readLog(path(name));
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_EQ(result->repository.name, name);
  EXPECT_EQ(subjects(*result), std::vector<std::string>{"a subject with \"quotes\" and 'more'"});
  EXPECT_EQ(found(path("")), std::vector<std::string>{name});
  for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
    const auto file = entry.path().filename();
    EXPECT_TRUE(file != "pwned" && file != "pwned2") << entry.path();
  }
}

TEST_F(GitTest, ProgramsNamedInConfigurationDoNotRun)
{
  const fs::path marker = root_ / "ran";
  const fs::path program = root_ / "program.sh";
  // The script appends its own path and arguments to the marker file, so any run of it leaves a
  // trace.
  std::ofstream(program) << "#!/bin/sh\necho \"$0 $*\" >> '" << marker.string() << "'\nexit 0\n";
  fs::permissions(program, fs::perms::owner_all);
  fs::create_directories(root_ / "hooks");
  for (const char* hook : {"post-checkout", "post-index-change", "reference-transaction"}) {
    fs::copy_file(program, root_ / "hooks" / hook);
  }
  makeRepository(path("evil"), {{"a@example.org", march1, "commit"}});
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"core.fsmonitor", program.string()},
      {"core.pager", program.string()},
      {"pager.log", program.string()},
      {"diff.external", program.string()},
      {"gpg.program", program.string()},
      {"log.showSignature", "true"},
      {"core.hooksPath", (root_ / "hooks").string()}};
  // Each setting goes into the repository and into the global configuration under the test's HOME.
  for (const auto& [key, value] : settings) {
    runGitForTest(path("evil"), {"config", key, value});
    runGitForTest(root_ / "home", {"config", "--global", key, value});
  }
  // The set-up is real: git as the user runs it, the monitor at least starts the program.
  runGitForTest(path("evil"), {"status", "--short"});
  ASSERT_TRUE(fs::exists(marker));
  fs::remove(marker);

  const auto result = readLog(path("evil"));
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_EQ(subjects(*result), std::vector<std::string>{"commit"});
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(GitTest, ARepositoryThatWouldFetchAMissingCommitRunsNothingAndStaysAsItWas)
{
  const fs::path marker = root_ / "ran";
  const fs::path program = root_ / "program.sh";
  // Notes that it ran; started as a wrapper of upload-pack, it then serves the missing objects.
  std::ofstream(program) << "#!/bin/sh\necho \"$0 $*\" >> '" << marker.string()
                         << "'\n[ \"$1\" != git-upload-pack ] || exec \"$@\"\n";
  fs::permissions(program, fs::perms::owner_all);
  makeRepository(path("origin"),
                 {{"a@example.org", march1, "first"}, {"a@example.org", march1 + day, "second"}});
  const std::string head = runGitForTest(path("origin"), {"rev-parse", "main"}).substr(0, 40);
  const std::string origin = path("origin").string();
  const std::string uploadPack = program.string() + " git-upload-pack";
  struct Case {
    const char* name;
    std::string url;
    std::vector<std::pair<std::string, std::string>> settings;
  };
  // Each case names a different way for git to reach the remote and start the script: an
  // upload-pack wrapper, the ext transport, an ssh command, or a credential helper.
  const Case cases[] = {
      {"upload-pack", origin, {{"remote.origin.uploadpack", uploadPack}}},
      {"upload-pack, local transport allowed by the repository",
       origin,
       {{"remote.origin.uploadpack", uploadPack}, {"protocol.file.allow", "always"}}},
      {"command transport allowed by the repository",
       "ext::" + program.string() + " %S " + origin,
       {{"protocol.ext.allow", "always"}}},
      {"ssh command", "ssh://example.invalid/repo", {{"core.sshCommand", program.string()}}},
      // A proxy with a user name makes git ask the helper for a password before connecting anywhere.
      {"credential helper",
       "http://127.0.0.1:9/repo",
       {{"http.proxy", "http://user@127.0.0.1:9"}, {"credential.helper", program.string()}}},
  };
  // Keeps git from waiting on a terminal for a user name or password in the credential case.
  const testing::ScopedEnv noPrompt("GIT_TERMINAL_PROMPT", "0");
  for (const auto& [name, url, settings] : cases) {
    SCOPED_TRACE(name);
    // A partial clone whose branch names a commit it does not hold.
    const fs::path clone = path("clone");
    fs::remove_all(clone);
    makeRepository(clone, {});
    // The partial clone extension below is only honoured at repository format version 1.
    runGitForTest(clone, {"config", "core.repositoryFormatVersion", "1"});
    runGitForTest(clone, {"config", "extensions.partialClone", "origin"});
    runGitForTest(clone, {"config", "remote.origin.promisor", "true"});
    runGitForTest(clone, {"config", "remote.origin.url", url});
    for (const auto& [key, value] : settings)
      runGitForTest(clone, {"config", key, value});
    // main is made to name origin's newest commit, which this empty clone does not hold, so
    // reading the log would need a fetch from the promisor remote.
    std::ofstream(clone / ".git/refs/heads/main") << head << "\n";

    // The set-up is real: git as the user runs it starts the program (in a copy, which may fail).
    const fs::path probe = path("probe");
    fs::remove_all(probe);
    // The proof runs on a copy, so whatever that fetch writes never reaches the clone compared
    // below.
    fs::copy(clone, probe, fs::copy_options::recursive);
    try {
      runGitForTest(probe, {"log", "--all", "--format=%s"});
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(fs::exists(marker));
    fs::remove(marker);

    const auto before = contents(clone);
    const auto result = readLog(clone);
    ASSERT_FALSE(result) << "read " << result->commits.size() << " commits";
    EXPECT_EQ(result.error().code, "failed");
    EXPECT_FALSE(fs::exists(marker));
    // Compared byte for byte with the snapshot taken before the read, every file and folder in the
    // clone is as it was.
    EXPECT_EQ(changes(before, clone), std::vector<std::string>{});
  }
}

TEST_F(GitTest, TenThousandCommitsStayWithinTheLimits)
{
  std::vector<FixtureCommit> commits;
  // One minute apart, so all 10,000 commits fall in the default window.
  for (int i = 0; i < 10'000; ++i)
    commits.push_back({"a@example.org", march1 + i * 60, "Commit " + std::to_string(i)});
  makeRepository(path("big"), commits);
  const auto result = readLog(path("big"));
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_EQ(result->commits.size(), maxCommits);
  EXPECT_TRUE(result->truncated);
  EXPECT_EQ(result->commits.front().subject, "Commit 9999");
  // The newest are kept: Commit 9999 down to Commit 5000.
  EXPECT_EQ(result->commits.back().subject, "Commit 5000");

  GitLimits small;
  small.maxOutput = 64 * 1024;
  // With 64 KiB of output allowed, the same history fails as tooLarge rather than coming back
  // truncated.
  EXPECT_EQ(readLog(path("big"), "2025-01-01", "2025-12-31", small).error().code, "tooLarge");
}

TEST_F(GitTest, AGitThatRunsTooLongIsKilledWithWhatItStarted)
{
  makeRepository(path("app"), {{"a@example.org", march1, "commit"}});
  GitLimits brief;
  brief.timeout = std::chrono::milliseconds(200);
  // An alias that starts a program of its own, holding git's output open for far longer: only
  // killing the whole process group lets the call return.
  const auto start = std::chrono::steady_clock::now();
  // runGit is called directly with -c, so the alias exists only for this call; "!sleep 30" runs
  // through a shell as a process of its own.
  const auto result = runGit(path("app"), {"-c", "alias.linger=!sleep 30", "linger"}, brief);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "timeout");
  // Well below the 30 seconds of the sleep, so the sleeping process did not hold the call open.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(GitTest, AnEmptyRepositoryAndAnUnsetEmailAreNoErrors)
{
  makeRepository(path("empty"), {});
  const auto result = readLog(path("empty"));
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_TRUE(result->commits.empty());
  EXPECT_FALSE(result->truncated);
  // No user.email is set anywhere, since HOME is the test's own folder, so the address is empty
  // instead of an error.
  EXPECT_EQ(result->userEmail, "");
}

TEST_F(GitTest, SeparatorsAndControlCharactersInACommitForgeNoOtherCommit)
{
  const std::string sha(40, 'f');
  const std::string date = "2025-03-01T10:00:00+01:00";
  const std::string nul(1, '\0');
  // Each subject tries to end its record and add one of its own.
  makeRepository(
      path("app"),
      {{"a@example.org", march1, "old\x1e" + sha + "\x1f" + date + "\x1f" + "f@example.org\x1f" + "forged"},
       {"a@example.org", march1 + 60, "unit\x1f" + date + "\x1f" + "f@example.org\x1f" + "forged"},
       {"a@example.org", march1 + 120, "nul" + nul + sha + nul + date + nul + "f@example.org" + nul},
       {"a@example.org", march1 + 180, "a\ttab stays, an escape\x1b[31m ends"},
       {"a\x1f@example.org", march1 + 240, "an address with a control character"}});
  std::vector<std::string> real;
  // rev-list --all lists newest first, the order of the log, which lets the shas be compared in
  // place.
  std::istringstream lines(runGitForTest(path("app"), {"rev-list", "--all"}));
  for (std::string line; std::getline(lines, line);)
    real.push_back(line);
  ASSERT_EQ(real.size(), 5u);
  // The newest is refused for its address; the others come back with their subjects cut.
  real.erase(real.begin());

  const auto result = readLog(path("app"));
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_EQ(subjects(*result), (std::vector<std::string>{"a\ttab stays, an escape", "nul", "unit", "old"}));
  std::vector<std::string> shas;
  for (const auto& commit : result->commits) {
    shas.push_back(commit.sha);
    EXPECT_EQ(commit.authorEmail, "a@example.org");
  }
  EXPECT_EQ(shas, real);
}

TEST_F(GitTest, RefusesBadRequestsWithTheirCodes)
{
  fs::create_directories(path("plain"));
  std::ofstream(path("file.txt")) << "x";
  makeRepository(path("app"), {{"a@example.org", march1, "commit"}});
  const std::string app = path("app").string();
  struct Case {
    GitLogRequest request;
    const char* code;
  };
  // Each case holds one bad field: a relative, empty, newline-ended or 4097-character path, a date
  // in another format or with extra text, a date that looks like an option, or a path that is a
  // file, is missing, or is a plain folder.
  const Case cases[] = {
      {{"projects/app", "2025-03-01", "2025-03-02"}, "invalidRequest"},
      {{"", "2025-03-01", "2025-03-02"}, "invalidRequest"},
      {{app + "\n", "2025-03-01", "2025-03-02"}, "invalidRequest"},
      {{"/" + std::string(4096, 'a'), "2025-03-01", "2025-03-02"}, "invalidRequest"},
      {{app, "01.03.2025", "2025-03-02"}, "invalidRequest"},
      {{app, "2025-03-01", "2025-03-02 10:00"}, "invalidRequest"},
      {{app, "2025-03-01T00:00:00+01:00;rm", "2025-03-02"}, "invalidRequest"},
      {{app, "--all", "2025-03-02"}, "invalidRequest"},
      {{path("file.txt").string(), "2025-03-01", "2025-03-02"}, "notFound"},
      {{path("missing").string(), "2025-03-01", "2025-03-02"}, "notFound"},
      {{path("plain").string(), "2025-03-01", "2025-03-02"}, "notARepository"},
  };
  for (const auto& [request, code] : cases) {
    const auto result = gitActivityLog(request);
    ASSERT_FALSE(result) << request.repoPath.substr(0, 80) << " " << request.since << " " << request.until;
    EXPECT_EQ(result.error().code, code) << request.repoPath.substr(0, 80) << " " << request.since;
  }
  // A bare date and an end before the start are fine.
  const auto backwards = gitActivityLog({app, "2025-03-02", "2025-03-01"});
  ASSERT_TRUE(backwards);
  EXPECT_TRUE(backwards->commits.empty());
}

TEST_F(GitTest, WithoutGitOnTheSearchPathTheLogFailsButTheSearchWorks)
{
  makeRepository(path("app"), {{"a@example.org", march1, "commit"}});
  // A "git" in the current folder is not taken for the real one through an empty or relative entry.
  const fs::path impostor = root_ / "git";
  std::ofstream(impostor) << "#!/bin/sh\ntouch '" << (root_ / "ran").string() << "'\n";
  fs::permissions(impostor, fs::perms::owner_all);
  const auto previous = fs::current_path();
  fs::current_path(root_.path());
  // PATH holds only the git-less home folder, an empty entry and ".", both of which would mean the
  // current folder, where the impostor lies.
  const testing::ScopedEnv noGit("PATH", (root_ / "home").string() + "::.");
  EXPECT_EQ(readLog(path("app")).error().code, "gitMissing");
  // The working folder is restored before the search, which runs while PATH still has no git.
  fs::current_path(previous);
  EXPECT_FALSE(fs::exists(root_ / "ran"));
  EXPECT_EQ(found(path("")), std::vector<std::string>{"app"});
}

TEST_F(GitTest, TheSearchGoesDepthFirstInNameOrderAndSkipsWhatItShould)
{
  // Each entry gets a .git folder. c/d/e/too-deep lies one level deeper than c/d/e2, and the
  // entries under node_modules, .hidden, vendor, dist, target and a/.git-not are the ones that
  // must not show up.
  for (const char* repository :
       {"b/repo1", "a/repo2", "a/x/y", "node_modules/dep", ".hidden/repo", "vendor/lib", "dist/out",
        "target/t", "c/d/e/too-deep", "c/d/e2", "a/.git-not/x"})
    fs::create_directories(path(repository) / ".git");
  // A ".git" file, as in a linked work tree or a submodule, counts too.
  fs::create_directories(path("wt"));
  std::ofstream(path("wt/.git")) << "gitdir: /elsewhere\n";
  // Depth first in name order: all of a, with repo2 before x, comes before b; the .git file makes
  // wt count.
  EXPECT_EQ(found(path("")), (std::vector<std::string>{"a/repo2", "a/x/y", "b/repo1", "c/d/e2", "wt"}));

  const auto search = gitFindRepositories(path("").string());
  ASSERT_TRUE(search);
  EXPECT_FALSE(search->truncated);
  EXPECT_EQ(search->root, fs::canonical(path("")).string());
  // A repository's name is the last part of its path.
  EXPECT_EQ(search->repositories.front().name, "repo2");

  EXPECT_EQ(gitFindRepositories("relative/path").error().code, "invalidRequest");
  EXPECT_EQ(gitFindRepositories(path("missing").string()).error().code, "notFound");
}

TEST_F(GitTest, TheSearchStopsAtFiveHundredRepositories)
{
  // Names r1000 to r1500 share one length, so name order matches number order.
  for (int i = 0; i < 501; ++i)
    fs::create_directories(path("r" + std::to_string(1000 + i)) / ".git");
  const auto search = gitFindRepositories(path("").string());
  ASSERT_TRUE(search);
  EXPECT_EQ(search->repositories.size(), maxRepositories);
  EXPECT_TRUE(search->truncated);
  // The 501st in name order, r1500, is the one left out.
  EXPECT_EQ(search->repositories.back().name, "r1499");
}

// Root reads every folder; the search then runs as an unprivileged user whom permissions stop.
TEST_F(GitTest, AnUnreadableFolderIsSkippedSilently)
{
  for (const char* repository : {"a/locked/repo", "b/open/repo"})
    fs::create_directories(path(repository) / ".git");
  // Everything can be listed and entered by other users, except a/locked below, which keeps owner
  // permissions only.
  fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  for (const auto& entry : fs::recursive_directory_iterator(root_.path()))
    fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(path("a/locked"), fs::perms::owner_all);

  // The child program runs one search on the work folder and prints its result as JSON.
  std::vector<std::string> argv = {TALLYHOUR_GIT_SEARCH_CHILD, path("").string()};
  if (::geteuid() == 0)
    argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  const fs::path output = root_ / "result.json";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to result.json, which is parsed once it has exited.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> pointers;
  for (auto& text : argv)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  pid_t child = -1;
  ASSERT_EQ(::posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream input(output);
  const auto result = connectors::Json::parse(input);
  ASSERT_EQ(result["repositories"].size(), 1u) << result.dump();
  EXPECT_EQ(result["repositories"][0]["path"], fs::canonical(path("b/open/repo")).string());
  // The skipped folder leaves no trace: no error, and the result is not marked truncated.
  EXPECT_EQ(result["truncated"], false);
}

std::string record(const std::string& hash, const std::string& date, const std::string& email,
                   const std::string& subject)
{
  // Four fields, each ended by a NUL, in the order hash, date, address and subject.
  return hash + '\0' + date + '\0' + email + '\0' + subject + '\0';
}

TEST(GitLogParser, ReadsRecordsSkipsBrokenOnesAndRefusesACutOutput)
{
  const std::string sha(40, 'a');
  const std::string date = "2025-03-01T10:00:00+01:00";
  const std::string good = record(sha, date, "a@b.de", "fine");
  struct Case {
    const char* name;
    std::string output;
    // sha, date, e-mail and subject of each commit read, or nothing when the output is refused.
    std::optional<std::vector<std::array<std::string, 4>>> commits;
  };
  // A record that is broken in any field is dropped while the good one after it is still read.
  // Subjects are cut at their first control character other than a tab, including C1 controls and
  // DEL, and addresses and subjects are cut to 254 and 300 characters. Output that ends partway
  // through a record is refused as a whole.
  const Case cases[] = {
      {"nothing", "", std::vector<std::array<std::string, 4>>{}},
      {"fields trimmed, the hash lower-cased",
       record(std::string(40, 'A'), " " + date, " a@b.de ", " Subject \n"),
       {{{sha, date, "a@b.de", "Subject"}}}},
      {"a long hash, an empty address and subject, a date in UTC",
       record(std::string(64, 'b'), "2025-03-01T09:00:00Z", "", ""),
       {{{std::string(64, 'b'), "2025-03-01T09:00:00Z", "", ""}}}},
      {"hash not hexadecimal",
       record(std::string(39, 'a') + "g", date, "a@b.de", "s") + good,
       {{{sha, date, "a@b.de", "fine"}}}},
      {"hash too short",
       record(std::string(39, 'a'), date, "a@b.de", "s") + good,
       {{{sha, date, "a@b.de", "fine"}}}},
      {"no date", record(sha, "", "a@b.de", "s") + good, {{{sha, date, "a@b.de", "fine"}}}},
      {"date with other characters",
       record(sha, "2025-03-01\x1b", "a@b.de", "s") + good,
       {{{sha, date, "a@b.de", "fine"}}}},
      {"address with a control character",
       record(sha, date, "a\x1f@b.de", "s") + good,
       {{{sha, date, "a@b.de", "fine"}}}},
      {"address with a C1 control character",
       record(sha, date, "a\xc2\x85@b.de", "s") + good,
       {{{sha, date, "a@b.de", "fine"}}}},
      {"subject up to its first control character but a tab",
       record(sha, date, "a@b.de", "one\ttwo\x1ethree") + record(sha, date, "a@b.de", "\xc3\xa4\xc2\x9fx") +
           record(sha, date, "a@b.de", "del\x7f"),
       {{{sha, date, "a@b.de", "one\ttwo"},
         {sha, date, "a@b.de", "\xc3\xa4"},
         {sha, date, "a@b.de", "del"}}}},
      {"long address and subject cut",
       record(sha, date, std::string(300, 'e'), std::string(400, 's')),
       {{{sha, date, std::string(254, 'e'), std::string(300, 's')}}}},
      {"last record without its end", good + sha + '\0' + date + '\0' + "a@b.de" + '\0' + "cut",
       std::nullopt},
      {"last record short of fields", good + sha + '\0' + date + '\0', std::nullopt},
  };
  for (const auto& [name, output, expected] : cases) {
    SCOPED_TRACE(name);
    const auto commits = parseLog(output);
    ASSERT_EQ(commits.has_value(), expected.has_value());
    if (!commits) {
      // A refused output always carries the code "failed".
      EXPECT_EQ(commits.error().code, "failed");
      continue;
    }
    std::vector<std::array<std::string, 4>> read;
    for (const auto& commit : *commits)
      read.push_back({commit.sha, commit.authorDate, commit.authorEmail, commit.subject});
    EXPECT_EQ(read, *expected);
  }
}

} // namespace
} // namespace tallyhour::test
