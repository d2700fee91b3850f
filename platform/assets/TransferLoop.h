#pragma once
// The hosted mode's transfers: run on the process's one multi handle (net::CurlMulti, with the
// options every transfer shares), so connections are kept alive and reused across files; advanced
// from the asset system's per-frame update, plus a few writer threads that hash and write file
// bytes as they arrive, so a file is verified the moment its last byte is in.
//
// A transfer that receives no byte for the stall time-out (measured on the engine clock) fails
// with a "stalled" error and is retried like any other failed try. A text fetch also has a time
// limit on the engine clock for the whole answer.
//
// A file transfer streams into "<target>.tmp", checks size and MD5 against the target, and only
// then renames it to the target; anything else removes the temporary. Copies of local files (the
// built-in folder) take the same path through the writer threads. Every started job completes
// exactly once through its callback, called on the main thread from Pump, never inside the call
// that started it; Cancel drops a job without its callback.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/TransferResult.h"

namespace net {
class CurlMulti;
}  // namespace net

namespace assets {

struct TransferSettings {
  std::chrono::milliseconds connectTimeout{10'000};
  // A transfer that receives nothing for this long fails (a stalled server or connection).
  std::chrono::milliseconds stallTimeout{20'000};
  // How long one per-frame update may wait for network activity while transfers are active:
  // about one frame, so the loop keeps the connections busy between frames.
  std::chrono::milliseconds frameBudget{15};
  // Flush every file to storage before its rename; otherwise the cache flushes whole batches
  // (one file-system sync) before it records them as verified.
  bool syncEachFile = false;
  size_t receiveBuffer = 256 * 1024;
};

struct FileTarget {
  std::filesystem::path path;  // final name; the bytes go to path + ".tmp" first
  uint64_t size = 0;
  std::string md5;  // lower-case hex
};

using net::TransferResult;

class TransferLoop {
 public:
  using Id = uint64_t;
  using Done = std::function<void(const TransferResult&)>;

  // Runs on `multi` (the process's one by default), which must outlive the loop.
  TransferLoop();
  explicit TransferLoop(net::CurlMulti& multi);
  ~TransferLoop();  // cancels everything, joins the writer threads
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  static TransferSettings& Settings();

  // GET into memory; fails once the engine clock passes `timeout` from now (with a "timed out"
  // error), above `maxBytes`, and on HTTP status >= 400.
  Id FetchText(const std::string& url, std::chrono::milliseconds timeout, size_t maxBytes,
               Done done);
  // GET into `target` (verified, then renamed).
  Id FetchFile(const std::string& url, const FileTarget& target, Done done);
  // Copies a local file into `target` with the same checks.
  Id CopyFile(const std::filesystem::path& source, const FileTarget& target, Done done);

  void Cancel(Id id);
  void CancelAll();
  // Body bytes received so far by a running job (0 when unknown or done).
  int64_t Received(Id id) const;
  size_t ActiveCount() const;

  // Advances transfers and runs due callbacks; while jobs are active it keeps going for up to
  // the frame budget, waiting for activity in between.
  void Pump();

  struct Job;

 private:
  struct Writers;
  friend class JobTransfer;

  // `limit`: the engine-clock time limit of the whole transfer; zero for none. Stalls are cut
  // either way.
  Id Add(std::shared_ptr<Job> job, std::chrono::milliseconds limit);
  // From the job's transfer: bytes staged, the transfer ended.
  void OnStaged(Job& job);
  void OnTransferDone(Job& job, const net::TransferResult& result);
  void CheckStalls();
  void DrainWriterResults();
  void Complete(Id id, TransferResult result);

  net::CurlMulti& multi_;
  std::unique_ptr<Writers> writers_;
  std::map<Id, std::shared_ptr<Job>> jobs_;
  std::vector<std::pair<Id, TransferResult>> due_;  // completions waiting for the next Pump
  Id nextId_ = 1;
  bool pumping_ = false;
};

}  // namespace assets
