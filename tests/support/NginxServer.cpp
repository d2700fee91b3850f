/*
 * Runs one nginx child process per server object. Start makes a fresh prefix folder, picks a port,
 * writes the text from Config into the folder, spawns nginx on it and polls until it answers. The
 * log readers and URL builders work from the same prefix_ and port_, which are set only in Start,
 * so their results mean something only after it has run. Stop ends the process but keeps the
 * folder, so logs can still be read until the next Start or destruction.
 */
#include "tests/support/NginxServer.h"

#include <signal.h>

#include <sstream>
#include <thread>

#include "tests/support/FindExecutable.h"
#include "tests/support/Network.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr int kStartAttempts = 4;  // a fresh port each time another process took ours

// Quotes a path for nginx's configuration, with a backslash before each quote or backslash: a"b
// becomes "a\"b". Unquoted, a space or semicolon in a path would end the argument early.
std::string Quoted(const fs::path& path) {
  std::string out = "\"";
  for (char c : path.string()) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Strips trailing slashes and adds a leading one where it is missing, so the result can be joined
// straight onto BaseUrl(): "cdn/" becomes "/cdn", and "/" becomes "", which means serving at the
// root.
std::string NormalisePrefix(std::string prefix) {
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (!prefix.empty() && prefix.front() != '/') prefix.insert(prefix.begin(), '/');
  return prefix;
}

}  // namespace

NginxServer::NginxServer(NginxOptions options) : options_(std::move(options)) {
  options_.urlPrefix = NormalisePrefix(options_.urlPrefix);
}

NginxServer::NginxServer(fs::path root, std::string urlPrefix)
    : NginxServer(NginxOptions{std::move(root), std::move(urlPrefix)}) {}

NginxServer::~NginxServer() {
  Stop();
}

std::optional<fs::path> NginxServer::Executable() {
  return FindExecutable("nginx");
}

std::string NginxServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string NginxServer::Url() const {
  return BaseUrl() + options_.urlPrefix;
}

std::string NginxServer::ErrorLog() const {
  return prefix_ ? ReadFile(prefix_->Path() / "error.log") : std::string();
}

std::string NginxServer::AccessLog() const {
  return prefix_ ? ReadFile(prefix_->Path() / "access.log") : std::string();
}

std::string NginxServer::Config() const {
  const fs::path& p = prefix_->Path();
  // nginx resolves relative paths against its own prefix, so a relative root is first made
  // absolute from the test's working directory.
  fs::path root = fs::absolute(options_.root);
  std::ostringstream c;
  // One foreground process: no fork, no user switch, so it reads whatever the test can read.
  c << "daemon off;\n"
    << "master_process off;\n"
    << "worker_processes 1;\n"
    << "pid " << Quoted(p / "nginx.pid") << ";\n"
    << "error_log " << Quoted(p / "error.log") << " warn;\n"
    << "events { worker_connections 1024; }\n"
    << "http {\n";
  if (options_.accessLog) {
    c << "  access_log " << Quoted(p / "access.log") << ";\n";
  } else {
    c << "  access_log off;\n";
  }
  // Private temp paths replace nginx's built-in ones, which a normal user may be unable to write.
  // Start creates the "tmp" parent, since nginx makes only the last folder itself.
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    c << "  " << kind << "_temp_path " << Quoted(p / "tmp" / kind) << ";\n";
  }
  c << "  types { application/json json; text/plain txt; }\n"
    << "  default_type application/octet-stream;\n"
    << "  sendfile on;\n"
    << "  tcp_nopush on;\n"
    << "  tcp_nodelay on;\n"
    << "  keepalive_timeout 65;\n"
    << "  keepalive_requests 100000;\n"
    << "  server_tokens off;\n"
    << options_.extraHttpConfig << "\n"
    << "  server {\n"
    << "    listen 127.0.0.1:" << port_ << ";\n"
    << "    server_name localhost;\n";
  if (options_.urlPrefix.empty()) {
    c << "    location / { root " << Quoted(root) << "; }\n";
  } else {
    // With prefix "/cdn" and root "/srv", a request for /cdn/a.txt reads /srv/a.txt. The location
    // and the alias both end in a slash so that one replaces the other exactly.
    c << "    location / { return 404; }\n"
      << "    location " << options_.urlPrefix << "/ { alias " << Quoted(root.string() + "/")
      << "; }\n";
  }
  c << "  }\n}\n";
  return c.str();
}

bool NginxServer::Start(std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (process_.Started() && process_.Running()) return fail("nginx is already running");
  auto nginx = Executable();
  if (!nginx) return fail("nginx is not installed");
  std::error_code ec;
  if (!fs::is_directory(options_.root, ec)) {
    return fail("not a folder: " + options_.root.string());
  }

  std::string lastError;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    // A new folder for each attempt, so a pid file or log left by the previous one cannot be taken
    // for this one's.
    prefix_ = std::make_unique<TempDir>("korvo-nginx");
    const fs::path& p = prefix_->Path();
    fs::create_directories(p / "tmp", ec);
    port_ = FreePort();
    if (port_ == 0) return fail("no free port");
    // Config reads prefix_ and port_, so both must be set by now.
    WriteFile(p / "nginx.conf", Config());

    ChildOptions child;
    // "-e" names the log for messages written before the configuration is read, so errors in the
    // configuration itself also reach ErrorLog().
    child.argv = {nginx->string(),
                  "-p",
                  p.string() + "/",
                  "-e",
                  (p / "error.log").string(),
                  "-c",
                  (p / "nginx.conf").string()};
    child.stdoutFile = p / "stdout.log";
    child.stderrFile = p / "stderr.log";
    std::string spawnError;
    if (!process_.Spawn(child, &spawnError)) return fail(spawnError);

    // Ready once it listens and has written its pid (which it does after binding).
    const auto deadline = std::chrono::steady_clock::now() + options_.startTimeout;
    const std::string pid = std::to_string(process_.Pid());
    bool ready = false;
    while (process_.Running() && std::chrono::steady_clock::now() < deadline) {
      std::string written = ReadFile(p / "nginx.pid");
      // The pid must be our child's: a connection alone could have been accepted by another
      // process that took the port.
      if (written.compare(0, pid.size(), pid) == 0 && PortAccepts(port_)) {
        ready = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ready) return true;

    // Taken before Stop, after which a server that timed out would look as if it had exited by
    // itself.
    bool exited = !process_.Running();
    process_.Stop();
    lastError = (exited ? "nginx exited at start" : "nginx did not accept connections in time") +
                std::string("\n--- error.log ---\n") + ErrorLog() + "--- stderr ---\n" +
                process_.Stderr();
    // Only a lost port is worth another round; other failures are reported at once instead of
    // waiting out the timeout again.
    if (lastError.find("Address already in use") == std::string::npos) break;
  }
  return fail(lastError);
}

void NginxServer::Stop() {
  process_.Stop(std::chrono::milliseconds(5000));
}

bool NginxServer::Running() {
  return process_.Running();
}

}  // namespace testsupport
