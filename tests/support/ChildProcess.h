#pragma once
// A child process for tests: started with posix_spawn from an argument vector (no shell),
// with its own environment additions, working folder and output files; signalled, waited for
// with a bound, and never left behind (killed and reaped at destruction).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildOptions {
  std::vector<std::string> argv;  // argv[0] is the program: a path, or a name looked up in PATH
  std::vector<std::string> env;   // "NAME=value", added to or replacing the inherited variables
  bool inheritEnv = true;
  std::filesystem::path workDir;     // empty: the current folder
  std::filesystem::path stdoutFile;  // empty: inherited
  std::filesystem::path stderrFile;  // empty: inherited
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Spawn(ChildOptions options, std::string* error = nullptr);

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }
  // Reaps the child if it has ended; true while it runs.
  bool Running();
  bool Signal(int signal);
  // Waits up to `timeout` for the end; true once it ended (and was reaped).
  bool Wait(std::chrono::milliseconds timeout);
  // SIGTERM, up to `grace` to end, then SIGKILL; returns once reaped.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

  bool Exited() const;     // ended by exit(); ExitCode() is then its status
  int ExitCode() const;    // -1 unless Exited()
  bool Signaled() const;   // ended by a signal; TermSignal() names it
  int TermSignal() const;  // 0 unless Signaled()

  std::string Stdout() const;  // the stdout file's contents so far
  std::string Stderr() const;

 private:
  void Reset();
  void KillAndReap();

  pid_t pid_ = -1;
  std::optional<int> status_;
  ChildOptions options_;
};

// False once no process has this id (an ended and reaped child, for example).
bool ProcessExists(pid_t pid);

}  // namespace testsupport
