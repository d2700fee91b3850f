// The local version service and CDN.
//   helpers (query split, content types, open files)
//   Start / Stop and the URLs (the analytics receiver is AnalyticsReceiver)
//   the record, queries, faults and request counts
//   request bodies: refused unread above the limit
//   handlers: version record, CDN files, the APK (a file, or the made-up sample)
//   ServeFile: a file's body with its faults and optional pacing

#include "tools/korvo-server/VersionServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <httplib.h>

#include "tools/korvo-server/ServedPath.h"

namespace korvo::devserver {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kPacedChunkBytes = 32 * 1024;  // the unit of a paced body
// WrongBytes changes the byte at each multiple of this offset, 0 included, so even a one-byte file
// differs.
constexpr size_t kWrongByteStride = 1024;
// SetFault clamps to this, so a stall cannot hold a worker thread longer than two minutes.
constexpr double kMaxStallSeconds = 120.0;

// Route patterns are regular expressions, so literal paths must be escaped: "/ob.php" becomes
// "/ob\.php", where a bare dot would match any character.
std::string EscapeRegex(const std::string& text) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string out;
  for (char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// Gives the prefix one leading slash and no trailing one: "cdn/" becomes "/cdn", and "/" becomes
// empty, which serves the files straight below the host.
std::string NormalisePrefix(std::string prefix) {
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (!prefix.empty() && prefix.front() != '/') prefix.insert(prefix.begin(), '/');
  return prefix;
}

std::string ContentTypeFor(const fs::path& file) {
  std::string ext = file.extension().string();
  if (ext == ".json") return "application/json";
  if (ext == ".txt" || ext == ".version" || ext == ".hash" || ext == ".sig") return "text/plain";
  if (ext == ".apk") return "application/vnd.android.package-archive";
  return "application/octet-stream";
}

// Splits "a=1&b=2" without decoding: the client sends its values as they are.
std::map<std::string, std::string> SplitQuery(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(start, end - start);
    size_t eq = pair.find('=');
    std::string key = pair.substr(0, eq);
    // The first of repeated keys wins: "a=1&a=2" keeps "1". A key without '=' gets an empty value,
    // and a pair without a key is dropped.
    if (!key.empty() && !out.count(key)) {
      out[key] = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
    }
    start = end + 1;
  }
  return out;
}

// One open file whose chunks are read at the offsets the response asks for, so large files are
// never held in memory.
struct OpenFile {
  // Owned by this struct, which the body callback shares, so the descriptor stays open until the
  // response is finished with and is then closed once.
  int fd = -1;
  uint64_t size = 0;
  std::vector<char> buffer;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Answers and then ends the connection: the library keeps a connection open whatever the
// answer says, and would read the unread rest of a refused body as the next request. A body
// provider that fails once the answer is out is its one way to close.
void AnswerAndClose(httplib::Response& res, int status, std::string body, const char* type) {
  res.status = status;
  res.set_header("Connection", "close");
  auto text = std::make_shared<const std::string>(std::move(body));
  res.set_content_provider(text->size(), type,
                           [text](size_t offset, size_t length, httplib::DataSink& sink) {
                             sink.write(text->data() + offset, length);
                             return false;
                           });
}

}  // namespace

// Normalising once here keeps the route, CdnUrl and the request counts in agreement on the same
// prefix.
VersionServer::VersionServer(ServerOptions options) : options_(std::move(options)) {
  options_.cdnPrefix = NormalisePrefix(options_.cdnPrefix);
}

// The thread and the handlers use this object's members, so they must have ended before those are
// destroyed; destroying a joinable std::thread would also terminate the process.
VersionServer::~VersionServer() {
  Stop();
}

const std::vector<std::string>& VersionServer::VersionPaths() {
  static const std::vector<std::string> paths = {
      "/tolvane/dld.php", "/tolvane/dld_gm.php",    "/beta5.php", "/beta5_ios.php", "/ob.php",
      "/ob_ios.php",      "/tolvane/audit_ios.php",
  };
  return paths;
}

bool VersionServer::Start(std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (running_) return fail("already running");
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = false;
  }

  server_ = std::make_unique<httplib::Server>();
  const size_t threads = static_cast<size_t>(std::max(2, options_.threads));
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(std::max(1, options_.keepAliveSeconds));
  server_->set_read_timeout(std::max(1, options_.readTimeoutSeconds), 0);
  server_->set_write_timeout(5, 0);
  // The library's default sets SO_REUSEPORT, which lets a second server bind the same port and
  // silently share its connections; a taken port must be an error.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // The library reads a body whole before any handler, and bounds only an announced length;
  // RefuseBody and the receiver's own reader bound the rest.
  server_->set_payload_max_length(options_.maxBodyBytes);
  // A client that asks first is told before it sends anything.
  server_->set_expect_100_continue_handler(
      [this](const httplib::Request& req, httplib::Response& res) {
        return RefuseBody(req, res) ? res.status : 100;
      });
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    return RefuseBody(req, res) ? httplib::Server::HandlerResponse::Handled
                                : httplib::Server::HandlerResponse::Unhandled;
  });

  std::vector<std::string> versionPaths = VersionPaths();
  versionPaths.insert(versionPaths.end(), options_.extraVersionPaths.begin(),
                      options_.extraVersionPaths.end());
  for (const std::string& path : versionPaths) {
    server_->Get(EscapeRegex(path), [this](const httplib::Request& req, httplib::Response& res) {
      HandleVersion(req, res);
    });
  }
  if (!ApkName().empty()) {
    server_->Get(
        EscapeRegex("/apk/" + ApkName()),
        [this](const httplib::Request& req, httplib::Response& res) { HandleApk(req, res); });
  }
  if (!options_.packageDir.empty()) {
    server_->Get(
        EscapeRegex(options_.cdnPrefix) + "/(.+)",
        [this](const httplib::Request& req, httplib::Response& res) { HandleCdn(req, res); });
  }

  receiver_.SetLogFile(options_.receiverLog);
  server_->Post(
      EscapeRegex(options_.receiverPath),
      [this](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
        // Counts the bytes as they come out of any decompression: a chunked body that never ends
        // or a small compressed one that inflates stops at the limit.
        std::string body;
        bool tooLarge = false;
        const bool complete = read([&](const char* data, size_t size) {
          if (size > options_.maxBodyBytes - body.size()) {
            tooLarge = true;
            return false;
          }
          body.append(data, size);
          return true;
        });
        AnalyticsReceiver::Answer a;
        if (tooLarge) {
          a = {413, R"({"error":"batch too large"})"};
        } else if (!complete) {
          a = {400, R"({"error":"the body did not arrive whole"})"};
        } else {
          a = receiver_.Handle(body);
        }
        Log("receiver: " + std::to_string(a.status) + " " + a.body);
        if (!complete) return AnswerAndClose(res, a.status, std::move(a.body), "application/json");
        res.status = a.status;
        res.set_content(a.body, "application/json");
      });

  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.host);
    if (port_ <= 0) return fail("cannot bind " + options_.host + " to a free port");
  } else {
    if (!server_->bind_to_port(options_.host, options_.port)) {
      return fail("cannot bind " + options_.host + ":" + std::to_string(options_.port));
    }
    port_ = options_.port;
  }

  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so Stop() right after Start() needs it running.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!server_->is_running()) {
    thread_.join();
    return fail("the accept loop did not start");
  }
  running_ = true;
  return true;
}

// Can be called repeatedly, or without a successful Start(). The waiters are woken first because
// stalled and paced handlers occupy worker threads, and the join has to wait for those to finish.
// The flag changes under stopMutex_ so that a handler between its test and its sleep cannot miss
// the wake-up.
void VersionServer::Stop() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

std::string VersionServer::BaseUrl() const {
  return "http://" + options_.host + ":" + std::to_string(port_);
}

std::string VersionServer::CdnUrl() const {
  return BaseUrl() + options_.cdnPrefix;
}

std::string VersionServer::ReceiverUrl() const {
  return BaseUrl() + options_.receiverPath;
}

std::string VersionServer::VersionUrl(const std::string& path) const {
  return BaseUrl() + path;
}

std::string VersionServer::ApkName() const {
  if (!options_.apkFile.empty()) return options_.apkFile.filename().string();
  return options_.sampleApkBytes > 0 ? kSampleApkName : std::string();
}

std::string VersionServer::ApkUrl() const {
  const std::string name = ApkName();
  return name.empty() ? std::string() : BaseUrl() + "/apk/" + name;
}

// A key is kept either in extraMembers_ or in removed_, not in both, so the latest of
// SetRecordMember and RemoveRecordMember decides.
void VersionServer::SetRecordMember(const std::string& key, nlohmann::ordered_json value) {
  std::lock_guard lock(mutex_);
  removed_.erase(key);
  extraMembers_[key] = std::move(value);
}

void VersionServer::RemoveRecordMember(const std::string& key) {
  std::lock_guard lock(mutex_);
  extraMembers_.erase(key);
  removed_.insert(key);
}

// Layers the defaults, then the set members, then the removals. An overridden default keeps its
// place, because the ordered JSON type remembers first insertion. It takes mutex_ itself, so it
// must not be called with that lock held.
nlohmann::ordered_json VersionServer::VersionRecord() const {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["version"] = options_.version;
  record["apk"] = options_.apk.empty() ? ApkUrl() : options_.apk;
  // Being optional, `cdn` can be set to an empty string and is then sent empty; an empty `apk`
  // falls back to the served APK's URL instead.
  record["cdn"] = options_.cdn ? *options_.cdn : CdnUrl();
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : extraMembers_.items()) record[key] = value;
  for (const std::string& key : removed_) record.erase(key);
  return record;
}

void VersionServer::SetRawVersionReply(int status, std::string body) {
  std::lock_guard lock(mutex_);
  rawReply_ = std::make_pair(status, std::move(body));
}

void VersionServer::ClearRawVersionReply() {
  std::lock_guard lock(mutex_);
  rawReply_.reset();
}

std::vector<VersionQuery> VersionServer::Queries() const {
  std::lock_guard lock(mutex_);
  return {queries_.begin(), queries_.end()};
}

std::optional<VersionQuery> VersionServer::LastQuery() const {
  std::lock_guard lock(mutex_);
  if (queries_.empty()) return std::nullopt;
  return queries_.back();
}

// Replaces an earlier fault for the same name, including what was left of its request count.
void VersionServer::SetFault(const std::string& file, Fault fault) {
  fault.seconds = std::clamp(fault.seconds, 0.0, kMaxStallSeconds);
  std::lock_guard lock(mutex_);
  faults_[file] = fault;
}

void VersionServer::ClearFault(const std::string& file) {
  std::lock_guard lock(mutex_);
  faults_.erase(file);
}

void VersionServer::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

int VersionServer::RequestCount(const std::string& urlPath) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(urlPath);
  return it == counts_.end() ? 0 : it->second;
}

int VersionServer::CdnRequestCount(const std::string& file) const {
  return RequestCount(options_.cdnPrefix + "/" + file);
}

int VersionServer::TotalCdnRequests() const {
  // The closing slash keeps neighbours out: with prefix "/cdn", "/cdn/x" counts and "/cdn2/x" does
  // not.
  const std::string under = options_.cdnPrefix + "/";
  std::lock_guard lock(mutex_);
  int total = 0;
  for (const auto& [path, count] : counts_) {
    if (path.compare(0, under.size(), under) == 0) total += count;
  }
  return total;
}

void VersionServer::ResetCounters() {
  std::lock_guard lock(mutex_);
  counts_.clear();
}

void VersionServer::Count(const std::string& urlPath) {
  std::lock_guard lock(mutex_);
  ++counts_[urlPath];
}

void VersionServer::Log(const std::string& line) const {
  if (options_.log) options_.log(line);
}

// Serves both stalls and pacing. The predicate hides spurious wake-ups and makes the call return
// true immediately when Stop() has already begun.
bool VersionServer::WaitOrStop(double seconds) {
  std::unique_lock lock(stopMutex_);
  return stopCv_.wait_for(lock, std::chrono::duration<double>(seconds),
                          [this] { return stopping_; });
}

bool VersionServer::RefuseBody(const httplib::Request& req, httplib::Response& res) const {
  auto refuse = [&](int status, const std::string& why) {
    Log("refused " + req.method + " " + req.path + ": " + why);
    AnswerAndClose(res, status, why + "\n", "text/plain");  // the body stays unread
    return true;
  };
  if (req.has_header("Content-Length")) {
    const std::string length = req.get_header_value("Content-Length");
    char* end = nullptr;
    errno = 0;
    const unsigned long long announced = std::strtoull(length.c_str(), &end, 10);
    if (length.empty() || length[0] == '-' || *end != '\0' || errno == ERANGE)
      return refuse(400, "bad Content-Length");
    if (announced > options_.maxBodyBytes) return refuse(413, "body too large");
  }
  // Only the receiver reads its body piece by piece; elsewhere the library would take a chunked
  // or compressed body whole, whatever its size, and no other path wants one.
  const bool receiver = req.method == "POST" && req.path == options_.receiverPath;
  if (!receiver) {
    const std::string coding = req.get_header_value("Content-Encoding");
    if (req.has_header("Transfer-Encoding") || (!coding.empty() && coding != "identity"))
      return refuse(413, "a chunked or compressed body is taken only by the receiver");
  }
  return false;
}

void VersionServer::HandleVersion(const httplib::Request& req, httplib::Response& res) {
  VersionQuery query;
  query.path = req.path;
  size_t mark = req.target.find('?');
  // Taken from the raw target because the library's own parameters are already URL-decoded.
  if (mark != std::string::npos) query.rawQuery = req.target.substr(mark + 1);
  auto values = SplitQuery(query.rawQuery);
  // Indexing the map gives an empty string for a parameter the client left out.
  query.channel = values["channel"];
  query.version = values["version"];
  query.device = values["device"];

  std::optional<std::pair<int, std::string>> raw;
  {
    std::lock_guard lock(mutex_);
    queries_.push_back(query);
    while (queries_.size() > kKeptQueries) queries_.pop_front();
    // Copied under the lock, so the answer is built after releasing it; VersionRecord() below
    // locks the same mutex.
    raw = rawReply_;
  }
  Log("version " + query.path + " channel=" + query.channel + " version=" + query.version +
      " device=" + query.device);
  // A client asks for the record once per start and may keep its connection until it exits;
  // an idle kept connection would hold up Stop() for the whole keep-alive time.
  res.set_header("Connection", "close");
  if (raw) {
    res.status = raw->first;
    res.set_content(raw->second, "application/json");
    return;
  }
  res.status = 200;
  res.set_content(VersionRecord().dump(), "application/json");
}

// Looks up the full path, then the last segment, and uses up one hit. With Times(2) two requests
// get the fault and the third is served normally; a negative count is never lowered. A spent entry
// for the full path still matches, so it hides one stored under the bare file name.
std::optional<Fault> VersionServer::TakeFault(const std::string& relative) {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(relative);
  if (it == faults_.end()) {
    size_t slash = relative.rfind('/');
    if (slash != std::string::npos) it = faults_.find(relative.substr(slash + 1));
  }
  if (it == faults_.end() || it->second.times == 0) return std::nullopt;
  Fault fault = it->second;
  if (it->second.times > 0) --it->second.times;
  return fault;
}

void VersionServer::HandleCdn(const httplib::Request& req, httplib::Response& res) {
  std::string relative = req.matches[1];
  // The fault is taken before the file is looked up, so a request for a missing file uses up a hit
  // as well.
  ServeFile(options_.packageDir, relative, TakeFault(relative), res);
  Log(req.method + " " + req.path + " -> " + std::to_string(res.status));
}

void VersionServer::HandleApk(const httplib::Request& req, httplib::Response& res) {
  const std::string name = ApkName();
  if (options_.apkFile.empty()) {
    ServeSampleApk(TakeFault(name), res);
  } else {
    // A bare "app.apk" has no parent path, and an empty root could not be resolved, so the current
    // folder stands in. The APK thus passes through the same path check as CDN files.
    ServeFile(
        options_.apkFile.parent_path().empty() ? fs::path(".") : options_.apkFile.parent_path(),
        name, TakeFault(name), res, options_.apkBytesPerSecond);
  }
  Log(req.method + " " + req.path + " -> " + std::to_string(res.status));
}

void VersionServer::ServeSampleApk(const std::optional<Fault>& fault, httplib::Response& res) {
  if (fault && fault->kind == Fault::Kind::Status) {
    res.status = fault->status;
    res.set_content("injected status " + std::to_string(fault->status) + "\n", "text/plain");
    return;
  }
  const size_t size = options_.sampleApkBytes;
  const size_t rate = options_.apkBytesPerSecond;
  res.status = 200;
  res.set_content_provider(
      size, ContentTypeFor(kSampleApkName),
      [this, size, rate](size_t offset, size_t length, httplib::DataSink& sink) {
        // A zip's local-header signature, then bytes that depend on their offset only.
        std::string chunk(std::min({length, size - offset, kPacedChunkBytes}), '\0');
        for (size_t i = 0; i < chunk.size(); ++i) {
          static constexpr char kSignature[] = {'P', 'K', 3, 4};
          const size_t at = offset + i;
          // Depending on the offset alone, the bytes are the same in each download however they
          // are cut into chunks. Offset 4 gives 524 >> 3 = 65.
          chunk[i] = at < sizeof kSignature ? kSignature[at] : static_cast<char>((at * 131) >> 3);
        }
        // Waits before sending, for as long as the chunk takes at the set rate: 32 KiB at 512
        // KiB/s is 1/16 s, so 256 KiB takes half a second. Stop() ends the body early.
        if (rate > 0 && WaitOrStop(static_cast<double>(chunk.size()) / static_cast<double>(rate)))
          return false;
        return sink.write(chunk.data(), chunk.size());
      });
}

void VersionServer::ServeFile(const fs::path& root, const std::string& relative,
                              const std::optional<Fault>& fault, httplib::Response& res,
                              size_t bytesPerSecond) {
  // Answered before the file is touched, so a status can be injected for a name that does not
  // exist.
  if (fault && fault->kind == Fault::Kind::Status) {
    res.status = fault->status;
    res.set_content("injected status " + std::to_string(fault->status) + "\n", "text/plain");
    return;
  }

  auto resolved = ResolveServedFile(root, relative);
  auto file = std::make_shared<OpenFile>();
  struct stat st {};
  if (resolved) file->fd = ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC);
  // The size and type come from the open descriptor, not the path, so they describe the very file
  // that is read even if the path is replaced meanwhile.
  if (!resolved || file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    res.status = 404;
    res.set_content("not found\n", "text/plain");
    return;
  }
  file->size = static_cast<uint64_t>(st.st_size);
  const std::string contentType = ContentTypeFor(*resolved);
  res.status = 200;

  if (fault && fault->kind == Fault::Kind::Stall && !fault->midBody) {
    // Nothing goes out while stalled; afterwards the connection is closed without a body.
    WaitOrStop(fault->seconds);
    // Announces at least one byte, so that even an empty file has a body the callback can fail to
    // deliver.
    res.set_content_provider(std::max<uint64_t>(file->size, 1), contentType,
                             [](size_t, size_t, httplib::DataSink&) { return false; });
    return;
  }
  // An empty file has no byte to flip and no half to cut, so the remaining faults leave it
  // unchanged.
  if (file->size == 0) {
    res.set_content("", contentType);
    return;
  }

  // The callback runs after this function has returned, when the caller's fault is gone, so it
  // needs its own copy.
  std::optional<Fault> bodyFault = fault;
  uint64_t limit = file->size;
  // A stall that gets here is the mid-body kind, as the other returned above. Halving rounds down:
  // 5 bytes send 2, and 1 byte sends none.
  if (fault && (fault->kind == Fault::Kind::DropHalfway || fault->kind == Fault::Kind::Stall)) {
    limit = file->size / 2;
  }
  file->buffer.resize(bytesPerSecond > 0 ? kPacedChunkBytes : kChunkBytes);
  res.set_content_provider(
      file->size, contentType,
      [this, file, bodyFault, limit, bytesPerSecond](size_t offset, size_t length,
                                                     httplib::DataSink& sink) {
        // Reached only with a cutting fault; without one, limit is the full size and the library
        // stops asking there.
        if (offset >= limit) {
          if (bodyFault && bodyFault->kind == Fault::Kind::Stall) WaitOrStop(bodyFault->seconds);
          return false;  // closes the connection short of the announced length
        }
        // Stops each read at the limit: a 100 KiB file dropped halfway sends one chunk of 50 KiB,
        // or 32 and then 18 KiB when paced.
        size_t want = std::min<uint64_t>({length, limit - offset, file->buffer.size()});
        if (bytesPerSecond > 0 &&
            WaitOrStop(static_cast<double>(want) / static_cast<double>(bytesPerSecond)))
          return false;
        // Reads at an explicit offset, so no file position has to be kept. A short read is fine,
        // as the library asks again from where it ended.
        ssize_t got = ::pread(file->fd, file->buffer.data(), want, static_cast<off_t>(offset));
        if (got <= 0) return false;  // shrunk or unreadable: never pad with made-up bytes
        if (bodyFault && bodyFault->kind == Fault::Kind::WrongBytes) {
          for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
            // Tests the offset in the file, not in the chunk, so the damage does not depend on
            // chunk sizes: 1500 bytes change at 0 and 1024. XOR with a non-zero value always
            // alters the byte, while the length stays right.
            if ((offset + i) % kWrongByteStride == 0) file->buffer[i] ^= 0x5A;
          }
        }
        return sink.write(file->buffer.data(), static_cast<size_t>(got));
      });
}

}  // namespace korvo::devserver
