#include "connectors/git/git_process.hpp"

#include "connectors/text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <thread>

extern char** environ;

namespace tallyhour::connectors::git {
namespace {

// Options that override every configuration file: what could start a program reading history
// (signature checks, the file-system monitor, a pager, hooks) is switched off, and so is every
// transport: a partial clone missing an object would otherwise fetch it, running the remote's
// upload-pack, ssh or credential program and writing a pack into the repository.
const std::vector<std::string> hardening = {
    "-c", "log.showSignature=false",  "-c", "core.fsmonitor=false", "-c", "core.pager=cat",
    "-c", "core.hooksPath=/dev/null", "-c", "protocol.allow=never",
};

std::optional<std::string> environment(const char* name)
{
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The executable found on the search path. Only absolute entries count: an empty or relative one
// would run whatever "git" lies in the program's current folder.
std::optional<std::string> findGit(const std::string& searchPath)
{
  std::size_t start = 0;
  for (;;) {
    const auto end = searchPath.find(':', start);
    const std::string folder =
        searchPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = folder + "/git";
    if (folder.starts_with('/') && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos)
      return std::nullopt;
    start = end + 1;
  }
}

// Only what git needs: the search path for its own helpers, the home folder for the user's own
// identity (user.email), and the switches that keep it from prompting, locking or fetching. Everything
// else, GIT_DIR, GIT_WORK_TREE, GIT_PAGER, GIT_EXTERNAL_DIFF, GIT_CONFIG_PARAMETERS and the like,
// stays out. An empty GIT_ALLOW_PROTOCOL allows no transport at all, whatever a repository's own
// protocol.<name>.allow says: those settings outrank protocol.allow=never.
std::vector<std::string> cleanEnvironment(const std::string& searchPath)
{
  std::vector<std::string> entries = {"PATH=" + searchPath,
                                      "GIT_TERMINAL_PROMPT=0",
                                      "GIT_OPTIONAL_LOCKS=0",
                                      "GIT_NO_LAZY_FETCH=1",
                                      "GIT_ALLOW_PROTOCOL=",
                                      "GIT_CONFIG_NOSYSTEM=1",
                                      "GIT_PAGER=cat",
                                      "PAGER=cat",
                                      "LC_ALL=C"};
  for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
    if (auto value = environment(name))
      entries.push_back(std::string(name) + "=" + *value);
  }
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
  std::vector<char*> result;
  for (auto& text : texts)
    result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

class SpawnSetup {
public:
  SpawnSetup(int outputWrite, int outputRead)
  {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, outputWrite, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions_, outputRead);
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    // A group of its own, so a time-out kills whatever git started as well.
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSetup()
  {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

} // namespace

// Standard output, read on its own thread so a full pipe never stalls git while the job waits.
struct GitRun::OutputReader {
  std::string kept;
  bool overflow = false;
  bool failed = false;

  void run(int descriptor, std::size_t limit)
  {
    char chunk[65536];
    for (;;) {
      const auto got = ::read(descriptor, chunk, sizeof chunk);
      if (got == 0)
        return;
      if (got < 0) {
        if (errno == EINTR)
          continue;
        failed = true;
        return;
      }
      // Past the limit the rest is drained, not kept, so git is not left blocked on a full pipe.
      if (kept.size() + static_cast<std::size_t>(got) > limit)
        overflow = true;
      else
        kept.append(chunk, static_cast<std::size_t>(got));
    }
  }
};

Result<GitRun> GitRun::start(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                             const GitLimits& limits)
{
  const std::string searchPath = environment("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  const auto executable = findGit(searchPath);
  if (!executable)
    return failure("gitMissing");

  std::vector<std::string> argv = {"git", "-C", folder.string()};
  argv.insert(argv.end(), hardening.begin(), hardening.end());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = cleanEnvironment(searchPath);

  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0)
    return failure("failed");
  pid_t child = -1;
  int spawned = 0;
  {
    const SpawnSetup setup(output[1], output[0]);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(env);
    spawned = ::posix_spawn(&child, executable->c_str(), setup.actions(), setup.attributes(),
                            argvPointers.data(), envPointers.data());
  }
  ::close(output[1]);
  if (spawned != 0) {
    ::close(output[0]);
    return failure(spawned == ENOENT ? "gitMissing" : "failed");
  }
  return GitRun(child, output[0], limits);
}

GitRun::GitRun(pid_t child, int output, const GitLimits& limits)
    : child_(child), output_(output), limits_(limits),
      deadline_(std::chrono::steady_clock::now() + limits.timeout), reader_(std::make_unique<OutputReader>())
{
  // Through the system call: Debian 12's header declares the wrapper without C linkage.
  exitSignal_ = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  readerThread_ =
      std::thread([reader = reader_.get(), output, limit = limits.maxOutput] { reader->run(output, limit); });
}

GitRun::GitRun(GitRun&& other) noexcept
    : child_(std::exchange(other.child_, -1)), output_(std::exchange(other.output_, -1)),
      exitSignal_(std::exchange(other.exitSignal_, -1)), limits_(other.limits_), deadline_(other.deadline_),
      reader_(std::move(other.reader_)), readerThread_(std::move(other.readerThread_))
{
}

GitRun::~GitRun()
{
  if (child_ > 0)
    (void)end(true);
}

// Ends the process group (still unreaped, so its id cannot have been reused), reaps the process and
// collects the output; the exit status when it ended by itself.
int GitRun::end(bool kill)
{
  if (kill)
    ::kill(-child_, SIGKILL);
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  readerThread_.join();
  ::close(output_);
  if (exitSignal_ >= 0)
    ::close(exitSignal_);
  return status;
}

Result<GitOutput> GitRun::finish()
{
  for (;;) {
    siginfo_t info{};
    const int waited = ::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (waited < 0 && errno != EINTR)
      break;
    if (waited == 0 && info.si_pid == child_)
      break;
    if (std::chrono::steady_clock::now() >= deadline_) {
      end(true);
      return failure("timeout");
    }
    // Checks at least every interval, and at once when the process ends: a read of many
    // repositories runs hundreds of short git processes, and each would otherwise wait out the rest
    // of an interval.
    if (exitSignal_ >= 0) {
      pollfd exited{exitSignal_, POLLIN, 0};
      ::poll(&exited, 1, static_cast<int>(limits_.pollInterval.count()));
    } else {
      std::this_thread::sleep_for(limits_.pollInterval);
    }
  }
  // Whatever git left behind in its group must not hold the pipe open.
  const int status = end(true);
  if (reader_->failed)
    return failure("failed");
  if (reader_->overflow)
    return failure("tooLarge");
  return GitOutput{toValidUtf8(reader_->kept), WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

[[nodiscard]] Result<GitOutput> runGit(const std::filesystem::path& folder,
                                       const std::vector<std::string>& arguments, const GitLimits& limits)
{
  auto run = GitRun::start(folder, arguments, limits);
  if (!run)
    return std::unexpected(run.error());
  return run->finish();
}

} // namespace tallyhour::connectors::git
