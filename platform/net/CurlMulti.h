#pragma once
// The libcurl multi handle of the engine context (a member of it): the HTTP client, file
// downloads and the asset layer's transfer loop all run on it, so connections are kept alive and
// reused across them. Transfers run while the frame loop polls it (it registers its poll with
// engine::FrameServices); every transfer finishes exactly once, always from Poll, never inside
// the call that started it. Main thread only, except Wakeup.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/net/TransferResult.h"

namespace net {

// Options every transfer of the system shares: HTTP(S) only, verified TLS, bounded redirects
// that keep a POST's method and body, explicit time-outs (0: none), no signals (the loop runs
// inside the frame).
void ApplyCommonOptions(CURL* easy, const std::string& url,
                        std::chrono::milliseconds connectTimeout,
                        std::chrono::milliseconds totalTimeout, long maxRedirects);

// One transfer's behaviour. Subclasses keep their own state (body, file, progress).
class Transfer {
 public:
  virtual ~Transfer() = default;
  // Body bytes as they arrive; return false to abort the transfer with CURLE_WRITE_ERROR.
  virtual bool OnData(std::string_view bytes) = 0;
  // Bytes received so far and the expected total (0 while unknown); called only for transfers
  // that want it (libcurl's progress calls cost time on fast bulk transfers).
  virtual bool WantsProgress() const { return true; }
  virtual void OnProgress(int64_t /*received*/, int64_t /*total*/) {}
  // Runs once, from Poll, after the handle has been released.
  virtual void OnFinished(const TransferResult& result) = 0;
};

class CurlMulti {
 public:
  using Id = uint64_t;

  static CurlMulti& Instance();  // the current engine context's

  CurlMulti();
  ~CurlMulti();
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  // Takes `easy` (already configured with URL and options) and runs it; the write, progress,
  // error-buffer and private options are set here. A null `easy` fails the transfer.
  Id Start(CURL* easy, std::unique_ptr<Transfer> transfer);
  // Finishes `transfer` with `error` at the next Poll, without touching the network.
  Id Fail(std::unique_ptr<Transfer> transfer, std::string error);
  // Aborts a running transfer; it finishes with `aborted` at the next Poll. False when the id
  // is unknown or already finished.
  bool Cancel(Id id);

  // Advances transfers and runs the finish of each completed one. Re-entrant calls (from a
  // finish handler) return at once.
  void Poll();
  // Blocks until there is network activity or `timeoutMs` has passed; for tools and tests
  // that wait without a frame loop. Returns at once when nothing is running.
  void Wait(int timeoutMs);
  // Blocks until network activity, a Wakeup or `timeoutMs`, even with nothing running (a loop
  // that also waits for work of its own threads).
  void Sleep(int timeoutMs);
  // Ends a Wait or Sleep in progress (or the next one) early. Safe from any thread.
  void Wakeup();
  // Closes the connections kept for reuse, when no transfer is running (false otherwise), so a
  // subsystem shutting down leaves no idle connection for a server to wait out.
  bool CloseIdleConnections();
  // Transfers started and not yet finished (including those waiting for delivery).
  size_t Pending() const { return running_.size() + finished_.size(); }

 private:
  struct Entry;

  void Release(Entry& entry);
  void Collect();

  CURLM* multi_ = nullptr;  // replaced only by CloseIdleConnections, under wakeMutex_
  std::mutex wakeMutex_;
  Id nextId_ = 1;
  engine::Subscription frameService_;
  bool polling_ = false;
  std::map<Id, std::unique_ptr<Entry>> running_;
  std::vector<std::pair<std::unique_ptr<Entry>, TransferResult>> finished_;
};

}  // namespace net
