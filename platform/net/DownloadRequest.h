#pragma once
// A GET streamed into a file on the shared multi loop, for asset and package downloads. The
// frame loop's network step advances it; callers poll IsDone / Progress (routines wait on it).
//
// Result kinds: Success - a 2xx response (after redirects) fully written to the file;
// ConnectionError - no response at all (refused, DNS, TLS, time-out); OtherError - an HTTP
// status of 400 or more, a file that cannot be written, or a cancel. On any failure the
// partial file is removed, so a file that exists after Success is complete.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/HttpClient.h"

namespace net {

enum class DownloadResult { InProgress, Success, ConnectionError, OtherError };

class DownloadRequest {
 public:
  // Starts at once; the file is created (truncated) now and filled as data arrives.
  static std::unique_ptr<DownloadRequest> Start(
      const std::string& url, const std::string& path,
      const HttpOptions& options = HttpClient::Defaults());
  // Cancels a download still in flight.
  ~DownloadRequest();
  DownloadRequest(const DownloadRequest&) = delete;
  DownloadRequest& operator=(const DownloadRequest&) = delete;

  bool IsDone() const;
  DownloadResult Result() const;
  // 0..1: received / expected bytes while the size is known, 1 after Success.
  float Progress() const;
  int64_t ReceivedBytes() const;
  long Status() const;  // HTTP status, 0 when none arrived
  const std::string& Error() const;
  const std::string& Path() const;
  // Aborts; the result becomes OtherError ("cancelled") at the next poll.
  void Cancel();

  struct State;

 private:
  explicit DownloadRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace net
