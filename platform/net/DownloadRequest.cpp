/*
 * Downloads a URL straight into a file and reports the state to a caller that polls for it. The
 * request and its transfer share one State: the transfer writes progress and outcome into it from
 * CurlMulti's callbacks, and the request reads it. Either may be destroyed first. A download that
 * doesn't succeed has its partial file removed, by Cancel or on finishing.
 */
#include "platform/net/DownloadRequest.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/net/CurlMulti.h"
#include "platform/net/QueryString.h"

namespace net {

struct DownloadRequest::State {
  std::string path;
  std::FILE* file = nullptr;
  CurlMulti::Id id = 0;
  bool done = false;
  DownloadResult result = DownloadResult::InProgress;
  int64_t received = 0;
  int64_t total = 0;
  long status = 0;
  bool writeFailed = false;
  bool removed = false;  // a cancel already removed the partial file
  std::string error;

  // Harmless to repeat: Cancel, OnFinished and the destructor may each call it on the same State.
  void CloseFile() {
    if (file) std::fclose(file);
    file = nullptr;
  }
  ~State() { CloseFile(); }
};

namespace {

class DownloadTransfer : public Transfer {
 public:
  explicit DownloadTransfer(std::shared_ptr<DownloadRequest::State> state)
      : state_(std::move(state)) {}

  bool OnData(std::string_view bytes) override {
    auto& s = *state_;
    if (!s.file || std::fwrite(bytes.data(), 1, bytes.size(), s.file) != bytes.size()) {
      // Remembered because libcurl reports the abort as a plain write error, which OnFinished
      // would otherwise class as a connection error.
      s.writeFailed = true;
      return false;
    }
    s.received += static_cast<int64_t>(bytes.size());
    return true;
  }

  void OnProgress(int64_t /*received*/, int64_t total) override {
    // An unknown total arrives as 0 and must not overwrite one already learned.
    if (total > 0) state_->total = total;
  }

  void OnFinished(const TransferResult& result) override {
    auto& s = *state_;
    // Buffered bytes may reach the disk only here, so a full disk can still turn a complete
    // response into a failure.
    bool flushed = s.file && std::fflush(s.file) == 0;
    s.CloseFile();
    s.status = result.status;
    if (result.code == CURLE_OK && flushed) {
      s.result = DownloadResult::Success;
    } else if (s.writeFailed || (result.code == CURLE_OK && !flushed)) {
      s.result = DownloadResult::OtherError;
      s.error = "cannot write the file " + s.path;
    } else if (result.aborted || result.code == CURLE_HTTP_RETURNED_ERROR ||
               result.code == CURLE_FAILED_INIT) {
      // Covers cancellation, an HTTP error status and transfers that never started, including a
      // file that could not be created. A cancelled one gets here despite its closed file, because
      // its code is not CURLE_OK.
      s.result = DownloadResult::OtherError;
      s.error = result.code == CURLE_HTTP_RETURNED_ERROR
                    ? "HTTP status " + std::to_string(result.status)
                    : result.error;
    } else {
      s.result = DownloadResult::ConnectionError;
      s.error = result.error;
    }
    // After a cancel the path may already belong to a new download, whose file must not be
    // deleted.
    if (s.result != DownloadResult::Success && !s.removed) {
      std::error_code ignored;
      std::filesystem::remove(s.path, ignored);
    }
    s.done = true;
  }

 private:
  std::shared_ptr<DownloadRequest::State> state_;
};

}  // namespace

std::unique_ptr<DownloadRequest> DownloadRequest::Start(const std::string& url,
                                                        const std::string& path,
                                                        const HttpOptions& options) {
  auto state = std::make_shared<State>();
  state->path = path;
  auto& multi = CurlMulti::Instance();
  auto transfer = std::make_unique<DownloadTransfer>(state);
  // Opening for writing empties an existing file at once, before any response arrives.
  state->file = std::fopen(path.c_str(), "wb");
  if (!state->file) {
    // Even this failure is delivered by the next Poll, so the request starts out not done like any
    // other.
    state->id = multi.Fail(std::move(transfer), "cannot create the file " + path);
  } else {
    CURL* easy = curl_easy_init();
    if (easy) {
      ApplyCommonOptions(easy, EncodeUrl(url), options.connectTimeout, options.totalTimeout,
                         options.maxRedirects);
      // Statuses of 400 and above become CURLE_HTTP_RETURNED_ERROR, which keeps the server's error
      // page out of the file.
      curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    }
    // A null `easy` is passed on as it is; CurlMulti turns it into a failed transfer.
    state->id = multi.Start(easy, std::move(transfer));
  }
  return std::unique_ptr<DownloadRequest>(new DownloadRequest(std::move(state)));
}

// Dropping an unfinished request abandons its download, while a completed file stays in place.
DownloadRequest::~DownloadRequest() {
  Cancel();
}

bool DownloadRequest::IsDone() const {
  return state_->done;
}
DownloadResult DownloadRequest::Result() const {
  return state_->result;
}
int64_t DownloadRequest::ReceivedBytes() const {
  return state_->received;
}
long DownloadRequest::Status() const {
  return state_->status;
}
const std::string& DownloadRequest::Error() const {
  return state_->error;
}
const std::string& DownloadRequest::Path() const {
  return state_->path;
}

// 150 of 600 bytes gives 0.25. With no known total it stays 0 until success makes it 1, and the
// cap holds it at 1 if more bytes arrive than announced.
float DownloadRequest::Progress() const {
  if (state_->result == DownloadResult::Success) return 1.0f;
  if (state_->total <= 0) return 0.0f;
  double p = static_cast<double>(state_->received) / static_cast<double>(state_->total);
  return static_cast<float>(p > 1.0 ? 1.0 : p);
}

void DownloadRequest::Cancel() {
  // CurlMulti refuses an id that is no longer running, so a second call, or one made while the
  // result awaits delivery, leaves the file alone. IsDone turns true at the next Poll, not here.
  if (state_->done || !CurlMulti::Instance().Cancel(state_->id)) return;
  // Remove the partial file now, so a new download to the same path can start at once.
  state_->CloseFile();
  std::error_code ignored;
  std::filesystem::remove(state_->path, ignored);
  // Tells OnFinished, which still runs for this transfer, that the removal is done.
  state_->removed = true;
}

}  // namespace net
