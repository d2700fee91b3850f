#pragma once
// nginx serving a folder on 127.0.0.1 for end-to-end tests and benchmarks: its own generated
// configuration, logs, pid file and temp folders in a private prefix, one process in the
// foreground (works as root and as a normal user), started without a shell and stopped with
// SIGTERM (SIGKILL after a grace period), reaped at destruction.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace testsupport {

struct NginxOptions {
  std::filesystem::path root;   // the folder served
  std::string urlPrefix;        // "" serves the folder at "/", "/cdn" at "/cdn/"
  bool accessLog = true;        // off for benchmarks that fetch thousands of files
  std::string extraHttpConfig;  // raw directives added inside the http block
  std::chrono::milliseconds startTimeout{10000};
};

class NginxServer {
 public:
  explicit NginxServer(NginxOptions options);
  explicit NginxServer(std::filesystem::path root, std::string urlPrefix = "");
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Starts nginx on a free port and waits (bounded) until it accepts connections. On failure
  // `error` carries the reason and nginx's own error log.
  bool Start(std::string* error = nullptr);
  void Stop();
  bool Running();

  int Port() const { return port_; }
  pid_t Pid() const { return process_.Pid(); }
  std::string BaseUrl() const;  // "http://127.0.0.1:<port>"
  std::string Url() const;      // BaseUrl() + the URL prefix: the served folder
  const std::filesystem::path& Prefix() const { return prefix_->Path(); }
  std::string ErrorLog() const;
  std::string AccessLog() const;

  // The installed nginx, if any (PATH, then the sbin folders).
  static std::optional<std::filesystem::path> Executable();

 private:
  std::string Config() const;

  NginxOptions options_;
  std::unique_ptr<TempDir> prefix_;
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace testsupport

// Skips the calling test when nginx is not installed (scripts/install-deps.sh installs it).
#define TESTSUPPORT_REQUIRE_NGINX()                                                        \
  do {                                                                                     \
    if (!::testsupport::NginxServer::Executable()) {                                       \
      GTEST_SKIP() << "nginx is not installed; run scripts/install-deps.sh to install it"; \
    }                                                                                      \
  } while (0)
