// korvo-server: serves a package folder as the CDN and the version record at the
// version-service paths, on 127.0.0.1, until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "tools/korvo-server/VersionServer.h"

namespace {

void Usage() {
  std::cerr << "usage: korvo-server --package <dir> [--port N] [--version 1.0.0] [--apk URL]\n"
               "                    [--apk-file <file>] [--sample-apk BYTES] [--apk-rate BYTES]\n"
               "                    [--prefix /cdn] [--receiver-log <file>] [--quiet]\n"
               "  Without --apk or --apk-file the record names a made-up app package of\n"
               "  --sample-apk bytes (default 262144; 0: none), sent at --apk-rate bytes a\n"
               "  second (default 524288; 0: unpaced). Analytics batches POSTed to\n"
               "  /receiver are recorded, and appended to --receiver-log as JSON lines.\n";
}

// Reads a decimal byte count from 0 to 4294967296 and leaves out untouched when it returns false.
// Trailing characters fail it, and so does a number too large for strtoull, which comes back as
// the type's maximum and exceeds the limit.
bool ParseSize(const std::string& text, size_t& out) {
  char* end = nullptr;
  unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  // strtoull takes a minus sign and wraps the value, so without the test on the first character
  // "-18446744073709551615" would read as 1 and pass the limit.
  if (text.empty() || text[0] == '-' || *end != '\0' || value > (1ull << 32)) return false;
  out = static_cast<size_t>(value);
  return true;
}

// Accepts 0 to 65535. strtol clamps an overflowing number to the ends of long, which the range
// test rejects.
bool ParsePort(const std::string& text, int& port) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

// Returns 0 after a signalled stop or --help, 1 when the server cannot start and 2 for bad
// arguments.
int main(int argc, char** argv) {
  korvo::devserver::ServerOptions options;
  options.sampleApkBytes = korvo::devserver::kDefaultSampleApkBytes;
  options.apkBytesPerSecond = korvo::devserver::kDefaultApkBytesPerSecond;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the next argument as the option's value and moves i past it. When "--port" comes last
    // it has no value, so its && test fails and the chain falls through to the unexpected-argument
    // branch.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--package" && value(text)) {
      options.packageDir = text;
    } else if (arg == "--port" && value(text)) {
      if (!ParsePort(text, options.port)) {
        std::cerr << "korvo-server: bad port '" << text << "'\n";
        return 2;
      }
    } else if (arg == "--version" && value(text)) {
      options.version = text;
    } else if (arg == "--apk" && value(text)) {
      options.apk = text;
    } else if (arg == "--apk-file" && value(text)) {
      options.apkFile = text;
    } else if ((arg == "--sample-apk" || arg == "--apk-rate") && value(text)) {
      size_t& target = arg == "--sample-apk" ? options.sampleApkBytes : options.apkBytesPerSecond;
      if (!ParseSize(text, target)) {
        std::cerr << "korvo-server: bad byte count '" << text << "' for " << arg << "\n";
        return 2;
      }
    } else if (arg == "--receiver-log" && value(text)) {
      options.receiverLog = text;
    } else if (arg == "--prefix" && value(text)) {
      options.cdnPrefix = text;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else {
      std::cerr << "korvo-server: unexpected argument '" << arg << "'\n";
      Usage();
      return 2;
    }
  }
  if (options.packageDir.empty()) {
    Usage();
    return 2;
  }
  std::error_code ec;
  // The error_code overload reports a missing path as false instead of throwing.
  if (!std::filesystem::is_directory(options.packageDir, ec)) {
    std::cerr << "korvo-server: not a folder: " << options.packageDir.string() << "\n";
    return 2;
  }

  // Static storage lets the log lambda use the mutex without capturing it, and makes the mutex
  // outlast the local server object that is given the lambda.
  static std::mutex outMutex;
  if (!quiet) {
    options.log = [](const std::string& line) {
      std::lock_guard lock(outMutex);
      std::cout << line << std::endl;
    };
  }

  // Block the stop signals before any server thread exists, so only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit the mask of the thread that creates them, so moving this below Start could let
  // a stop signal end the process before Stop runs.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  korvo::devserver::VersionServer server(options);
  std::string error;
  if (!server.Start(&error)) {
    std::cerr << "korvo-server: " << error << "\n";
    return 1;
  }
  {
    // The server is already running and may be logging, so the lock keeps these four lines
    // together.
    std::lock_guard lock(outMutex);
    std::cout << "korvo-server: listening on " << server.BaseUrl() << "\n"
              << "korvo-server: version record at " << server.VersionUrl() << "\n"
              << "korvo-server: CDN at " << server.CdnUrl() << "\n"
              << "korvo-server: analytics receiver at " << server.ReceiverUrl() << "\n"
              << std::flush;
  }

  int received = 0;
  // A stop signal that arrived during startup is still pending, and sigwait takes it at once.
  sigwait(&stopSignals, &received);
  server.Stop();
  std::cout << "korvo-server: stopped" << std::endl;
  return 0;
}
