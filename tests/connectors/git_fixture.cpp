/*
 * Builds real git repositories for the tests by driving the git program itself. runGitForTest
 * starts `git -C folder` with its standard input read from a file and its standard output
 * collected through a pipe, and throws on any failure. makeRepository uses it to create a
 * repository on main, feed a generated history to fast-import and check main out.
 */
#include "git_fixture.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

extern char** environ;

namespace tallyhour::test {

std::string runGitForTest(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                          const std::string& input)
{
  // Standard input comes from a file, so nothing has to be written to git while its output is
  // read; the file is named after the process id and removed afterwards.
  const auto inputFile =
      std::filesystem::temp_directory_path() / ("tallyhour-git-input-" + std::to_string(::getpid()));
  std::ofstream(inputFile, std::ios::binary) << input;
  int output[2];
  if (::pipe(output) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::vector<std::string> texts = {"git", "-C", folder.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, "git", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  std::string printed;
  char chunk[4096];
  ssize_t got = 0;
  // The parent closed its write end above, so read returns 0 once git exits; nothing is read when
  // the spawn failed.
  while (spawned == 0 && (got = ::read(output[0], chunk, sizeof chunk)) > 0)
    printed.append(chunk, static_cast<std::size_t>(got));
  ::close(output[0]);
  int status = 0;
  if (spawned == 0)
    ::waitpid(child, &status, 0);
  std::filesystem::remove(inputFile);
  // A failed spawn, a signal or a non-zero exit all throw, naming only the first argument, e.g.
  // "git fast-import failed".
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("git " + (arguments.empty() ? std::string() : arguments.front()) + " failed");
  return printed;
}

void makeRepository(const std::filesystem::path& folder, const std::vector<FixtureCommit>& commits)
{
  std::filesystem::create_directories(folder);
  runGitForTest(folder, {"init", "-q", "-b", "main"});
  if (commits.empty())
    return;
  std::string stream;
  for (std::size_t i = 0; i < commits.size(); ++i) {
    const auto& commit = commits[i];
    const std::string identity =
        "Test <" + commit.authorEmail + "> " + std::to_string(commit.time) + " +0100";
    stream += "commit refs/heads/" + commit.branch + "\nmark :" + std::to_string(i + 1) + "\nauthor " +
              identity + "\ncommitter " + identity + "\ndata " + std::to_string(commit.subject.size()) +
              "\n" + commit.subject + "\n";
    // A commit's mark is i + 1. With parents {2, 3} this writes "from :2" and "merge :3"; with no
    // parents, any commit after the first follows mark i, the previous one, whatever its branch.
    if (!commit.parents.empty()) {
      stream += "from :" + std::to_string(commit.parents.front()) + "\n";
      for (std::size_t p = 1; p < commit.parents.size(); ++p)
        stream += "merge :" + std::to_string(commit.parents[p]) + "\n";
    } else if (i > 0) {
      stream += "from :" + std::to_string(i) + "\n";
    }
    // Each commit rewrites file.txt with its index, so none is empty; for i = 12 this writes "data
    // 2\n12".
    stream += "M 644 inline file.txt\ndata " + std::to_string(std::to_string(i).size()) + "\n" +
              std::to_string(i) + "\n\n";
  }
  runGitForTest(folder, {"fast-import", "--quiet"}, stream);
  // fast-import writes only objects and refs, so the work tree is checked out from main
  // afterwards.
  runGitForTest(folder, {"reset", "-q", "--hard", "main"});
}

} // namespace tallyhour::test
