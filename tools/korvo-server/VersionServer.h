#pragma once
// The local version service and CDN: answers the version-record request at every path of the
// version-service endpoint table and serves a package folder below a URL prefix, over plain
// HTTP on 127.0.0.1, from its own threads. Tests use it to inject per-file faults and to count
// requests; the korvo-server tool runs it from the command line.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/korvo-server/AnalyticsReceiver.h"
#include "tools/korvo-server/Fault.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace korvo::devserver {

// What the sample server (korvo-server, korvo-boot's embedded one) offers as the app package:
// 256 KiB in about half a second, long enough to watch the installer's progress.
inline constexpr size_t kDefaultSampleApkBytes = 256 * 1024;
inline constexpr size_t kDefaultApkBytesPerSecond = 512 * 1024;

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: a free port chosen by the system

  std::filesystem::path packageDir;  // served below cdnPrefix; empty: no CDN
  std::string cdnPrefix = "/cdn";

  std::string version = "1.0.0";   // the record's "version"
  std::string apk;                 // the record's "apk"; empty: the served APK's URL, if any
  std::optional<std::string> cdn;  // the record's "cdn"; unset: this server's CDN URL
  std::filesystem::path apkFile;   // served at "/apk/<file name>"; empty: none
  // Without an APK file: a made-up app package of this many bytes, served at
  // "/apk/<kSampleApkName>", so a newer version in the record can be installed; 0: none.
  size_t sampleApkBytes = 0;
  // The APK is sent at this rate (so its progress can be watched); 0: as fast as it goes.
  size_t apkBytesPerSecond = 0;
  std::vector<std::string> extraVersionPaths;  // answered like the endpoint table's paths
  // The analytics receiver's path (POST); its batches are also appended to receiverLog when set.
  std::string receiverPath = "/receiver";
  std::filesystem::path receiverLog;
  // The largest request body taken in, counted after decompression. A larger one is refused
  // with 413 without reading on: at once when its announced length says so, else as soon as
  // the limit is passed; the connection is then closed.
  size_t maxBodyBytes = AnalyticsReceiver::kMaxBatchBytes;

  // Called from the server's threads with one line per request (version queries, CDN files).
  std::function<void(const std::string&)> log;

  int threads = 16;
  int keepAliveSeconds = 1;  // also bounds how long Stop() waits for an idle connection
  int readTimeoutSeconds = 2;
};

// One version-record request as it arrived. The client sends its values without URL encoding,
// so they are kept exactly as they appear in the query.
struct VersionQuery {
  std::string path;
  std::string rawQuery;
  std::string channel;
  std::string version;
  std::string device;
};

class VersionServer {
 public:
  explicit VersionServer(ServerOptions options = {});
  ~VersionServer();
  VersionServer(const VersionServer&) = delete;
  VersionServer& operator=(const VersionServer&) = delete;

  // Binds and starts serving; false with a reason when the port cannot be bound.
  bool Start(std::string* error = nullptr);
  // Stops accepting, wakes stalled responses and joins the server thread.
  void Stop();
  bool Running() const { return running_; }

  int Port() const { return port_; }
  std::string BaseUrl() const;  // "http://127.0.0.1:<port>"
  std::string CdnUrl() const;   // BaseUrl() + the CDN prefix
  std::string VersionUrl(const std::string& path = "/tolvane/dld.php") const;
  std::string ApkUrl() const;       // empty without an APK file
  std::string ReceiverUrl() const;  // BaseUrl() + the receiver path

  // The analytics batches posted to the receiver path.
  AnalyticsReceiver& Receiver() { return receiver_; }

  // The version-service paths of the endpoint table, all answered over plain HTTP.
  static const std::vector<std::string>& VersionPaths();

  // The record served: "version", "apk", "cdn" (defaulted as in ServerOptions) and any extra
  // members set here; setting one of the three overrides its default.
  void SetRecordMember(const std::string& key, nlohmann::ordered_json value);
  void RemoveRecordMember(const std::string& key);
  nlohmann::ordered_json VersionRecord() const;
  // Answers every version request with this status and body instead of the record.
  void SetRawVersionReply(int status, std::string body);
  void ClearRawVersionReply();

  std::vector<VersionQuery> Queries() const;  // the most recent ones, oldest first
  std::optional<VersionQuery> LastQuery() const;

  // Faults by file name: the path below the CDN prefix ("Main/x.bundle") or, failing an exact
  // match, its last segment ("x.bundle"). The APK is matched by its file name.
  void SetFault(const std::string& file, Fault fault);
  void ClearFault(const std::string& file);
  void ClearFaults();

  // Requests that reached a path (the URL path without the query, as "/cdn/x.bundle"),
  // whatever the answer was.
  int RequestCount(const std::string& urlPath) const;
  int CdnRequestCount(const std::string& file) const;  // RequestCount(prefix + "/" + file)
  int TotalCdnRequests() const;
  void ResetCounters();

  static constexpr size_t kKeptQueries = 64;
  static constexpr const char* kSampleApkName = "korvo-sample.apk";

 private:
  void HandleVersion(const httplib::Request& req, httplib::Response& res);
  // Refuses a request whose body cannot be taken in before anything of it is read.
  bool RefuseBody(const httplib::Request& req, httplib::Response& res) const;
  void HandleCdn(const httplib::Request& req, httplib::Response& res);
  void HandleApk(const httplib::Request& req, httplib::Response& res);
  // `bytesPerSecond` (0: unthrottled) paces the body.
  void ServeFile(const std::filesystem::path& root, const std::string& relative,
                 const std::optional<Fault>& fault, httplib::Response& res,
                 size_t bytesPerSecond = 0);
  void ServeSampleApk(const std::optional<Fault>& fault, httplib::Response& res);
  std::string ApkName() const;  // empty without an APK
  std::optional<Fault> TakeFault(const std::string& relative);
  void Count(const std::string& urlPath);
  void Log(const std::string& line) const;
  // Waits up to `seconds` or until Stop(); true when stopped.
  bool WaitOrStop(double seconds);

  ServerOptions options_;
  AnalyticsReceiver receiver_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  int port_ = 0;

  mutable std::mutex mutex_;
  nlohmann::ordered_json extraMembers_ = nlohmann::ordered_json::object();
  std::set<std::string> removed_;
  std::optional<std::pair<int, std::string>> rawReply_;
  std::deque<VersionQuery> queries_;
  std::map<std::string, Fault> faults_;
  std::map<std::string, int> counts_;

  std::mutex stopMutex_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
};

}  // namespace korvo::devserver
