/*
 * Starts a program with posix_spawn and follows it until it is reaped. Spawn builds the argument
 * and environment arrays and keeps the process id; Running is the non-blocking poll that collects
 * the wait status, and Wait and Stop build on it. A positive pid_ with an empty status_ means a
 * child not yet reaped. Once status_ is set no more signals go to that id, since the system may
 * give it to another process. The exit queries read the stored status, so they report an end only
 * after some call has reaped the child.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "tests/support/FindExecutable.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace testsupport {

namespace {

std::vector<std::string> BuildEnvironment(const ChildOptions& options) {
  std::vector<std::string> env;
  if (options.inheritEnv) {
    for (char** entry = environ; entry && *entry; ++entry) env.emplace_back(*entry);
  }
  for (const std::string& add : options.env) {
    std::string name = add.substr(0, add.find('='));
    // Matching the name together with "=" keeps longer names apart: "KORVO_X=value=1" is cut at
    // its first "=", so "KORVO_X=old" is removed while "KORVO_XY=old" stays.
    std::erase_if(
        env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    env.push_back(add);
  }
  return env;
}

// The result points into `strings`, which must outlive it and stay unchanged; the closing null
// ends the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::~ChildProcess() {
  KillAndReap();
}

void ChildProcess::KillAndReap() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Without this wait the killed child would stay a zombie; a wait interrupted by a signal is
    // repeated.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
  }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept {
  *this = std::move(other);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far must end first, or its id would be overwritten and nothing could reap
    // it.
    KillAndReap();
    pid_ = other.pid_;
    status_ = other.status_;
    options_ = std::move(other.options_);
    // Leaves one owner of the id; otherwise the destructor of `other` would kill the child just
    // moved.
    other.Reset();
  }
  return *this;
}

void ChildProcess::Reset() {
  pid_ = -1;
  status_.reset();
}

bool ChildProcess::Spawn(ChildOptions options, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  // A child that has ended but was not reaped also counts here: Running or Wait has to collect it
  // first.
  if (pid_ > 0 && !status_) return fail("a child is still running");
  Reset();
  options_ = std::move(options);
  if (options_.argv.empty()) return fail("no program given");

  std::string program = options_.argv[0];
  if (program.find('/') == std::string::npos) {
    auto found = FindExecutable(program);
    if (!found) return fail("program not found: " + program);
    program = found->string();
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options_.workDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options_.workDir.c_str());
  }
  if (!options_.stdoutFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options_.stdoutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!options_.stderrFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options_.stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // A fresh signal state: the test runner may block signals the child relies on.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // The mask and the default handlers set above take effect only with these flags.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> args = options_.argv;
  std::vector<std::string> env = BuildEnvironment(options_);
  std::vector<char*> argPointers = Pointers(args);
  std::vector<char*> envPointers = Pointers(env);
  pid_t pid = -1;
  int rc =
      ::posix_spawn(&pid, program.c_str(), &actions, &attr, argPointers.data(), envPointers.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno, so the text comes from rc.
  if (rc != 0) return fail("posix_spawn " + program + ": " + std::strerror(rc));
  pid_ = pid;
  return true;
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  pid_t got = ::waitpid(pid_, &status, WNOHANG);
  if (got == pid_) {
    status_ = status;
    return false;
  }
  // Zero means the child has not ended yet; an error counts as not running and leaves status_
  // empty.
  return got == 0;
}

bool ChildProcess::Signal(int signal) {
  if (pid_ <= 0 || status_) return false;
  return ::kill(pid_, signal) == 0;
}

// Polls every 2 ms, looking at the child before the clock, so even a zero timeout reaps a child
// that has already ended.
bool ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status_.has_value();
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (!Running()) return;
  Signal(SIGTERM);
  if (Wait(grace)) return;
  // SIGKILL cannot be caught or ignored, so the wait below needs no time limit.
  Signal(SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = status;
}

bool ChildProcess::Exited() const {
  return status_ && WIFEXITED(*status_);
}
int ChildProcess::ExitCode() const {
  return Exited() ? WEXITSTATUS(*status_) : -1;
}
bool ChildProcess::Signaled() const {
  return status_ && WIFSIGNALED(*status_);
}
int ChildProcess::TermSignal() const {
  return Signaled() ? WTERMSIG(*status_) : 0;
}

std::string ChildProcess::Stdout() const {
  return options_.stdoutFile.empty() ? std::string() : ReadFile(options_.stdoutFile);
}

std::string ChildProcess::Stderr() const {
  return options_.stderrFile.empty() ? std::string() : ReadFile(options_.stderrFile);
}

bool ProcessExists(pid_t pid) {
  if (pid <= 0) return false;
  // Signal 0 only checks the id. EPERM means the process exists but may not be signalled; a zombie
  // still counts as existing.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace testsupport
