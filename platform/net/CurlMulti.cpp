#include "platform/net/CurlMulti.h"

#include <exception>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/FrameServices.h"

namespace net {

void ApplyCommonOptions(CURL* easy, const std::string& url,
                        std::chrono::milliseconds connectTimeout,
                        std::chrono::milliseconds totalTimeout, long maxRedirects) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
  // A POST stays a POST with its body on every redirect (libcurl would turn it into a GET on
  // 301, 302 and 303 and drop the body, and the target's answer would read as the POST's).
  curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

// Lives on the heap and never moves: libcurl keeps pointers to the entry and its errorBuffer,
// while only the unique_ptr passes from running_ to finished_.
struct CurlMulti::Entry {
  Id id = 0;
  CURL* easy = nullptr;
  std::unique_ptr<Transfer> transfer;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

// Returning a count other than the one received makes libcurl stop the transfer with
// CURLE_WRITE_ERROR.
size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  return transfer->OnData(std::string_view(data, bytes)) ? bytes : 0;
}

int ProgressCallback(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
  static_cast<Transfer*>(user)->OnProgress(static_cast<int64_t>(dlNow),
                                           static_cast<int64_t>(dlTotal));
  // Any nonzero value other than libcurl's own continue code would abort the transfer.
  return 0;
}

}  // namespace

CurlMulti& CurlMulti::Instance() {
  return engine::Context::Current().http();
}

namespace {

CURLM* NewMulti() {
  CURLM* multi = curl_multi_init();
  if (multi) {
    // Many files from one CDN host: keep their connections for reuse, multiplex where offered.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 64L);
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  }
  return multi;
}

}  // namespace

CurlMulti::CurlMulti() {
  // libcurl's global state is per process; the library counts these calls.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // May be null on failure; Start then reports CURLM_BAD_HANDLE through the normal finish path.
  multi_ = NewMulti();
  frameService_ = engine::FrameServices::Add("net", [this] { Poll(); });
}

CurlMulti::~CurlMulti() {
  // Unsubscribing comes first so that no frame polls a half-destroyed object. Transfers still held
  // are destroyed without an OnFinished call, and their easy handles leave the multi handle before
  // it is cleaned up.
  frameService_.Unsubscribe();
  for (auto& [id, entry] : running_) Release(*entry);
  running_.clear();
  finished_.clear();
  if (multi_) curl_multi_cleanup(multi_);
  curl_global_cleanup();
}

// Can be called twice, since the handle is nulled after the first time. libcurl wants an easy
// handle removed from its multi handle before cleanup.
void CurlMulti::Release(Entry& entry) {
  if (!entry.easy) return;
  if (multi_) curl_multi_remove_handle(multi_, entry.easy);
  curl_easy_cleanup(entry.easy);
  entry.easy = nullptr;
}

CurlMulti::Id CurlMulti::Start(CURL* easy, std::unique_ptr<Transfer> transfer) {
  if (!easy) return Fail(std::move(transfer), "could not create a transfer handle");
  auto entry = std::make_unique<Entry>();
  // Ids begin at 1, so 0 can serve as "no transfer".
  entry->id = nextId_++;
  entry->easy = easy;
  entry->transfer = std::move(transfer);
  Transfer* t = entry->transfer.get();
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
  // libcurl leaves progress calls off by default, so transfers that don't want them need no
  // option.
  if (t->WantsProgress()) {
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, entry->errorBuffer);
  // Lets Collect get from a finished easy handle back to its entry.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, entry.get());
  CURLMcode added = multi_ ? curl_multi_add_handle(multi_, easy) : CURLM_BAD_HANDLE;
  Id id = entry->id;
  if (added != CURLM_OK) {
    // The handle never joined the multi handle, so it is cleaned up directly. The caller still
    // gets a valid id and learns of the failure at the next Poll.
    curl_easy_cleanup(easy);
    entry->easy = nullptr;
    TransferResult result;
    result.code = CURLE_FAILED_INIT;
    result.error = curl_multi_strerror(added);
    finished_.emplace_back(std::move(entry), std::move(result));
    return id;
  }
  running_.emplace(id, std::move(entry));
  return id;
}

// The entry has no easy handle and skips running_, so Cancel returns false for its id.
CurlMulti::Id CurlMulti::Fail(std::unique_ptr<Transfer> transfer, std::string error) {
  auto entry = std::make_unique<Entry>();
  entry->id = nextId_++;
  entry->transfer = std::move(transfer);
  TransferResult result;
  result.code = CURLE_FAILED_INIT;
  result.error = std::move(error);
  Id id = entry->id;
  finished_.emplace_back(std::move(entry), std::move(result));
  return id;
}

bool CurlMulti::Cancel(Id id) {
  auto it = running_.find(id);
  if (it == running_.end()) return false;
  // Once the handle is released, libcurl makes no more callbacks into this transfer, although its
  // OnFinished is still to come.
  Release(*it->second);
  TransferResult result;
  result.code = CURLE_ABORTED_BY_CALLBACK;
  result.aborted = true;
  result.error = "cancelled";
  finished_.emplace_back(std::move(it->second), std::move(result));
  running_.erase(it);
  return true;
}

void CurlMulti::Collect() {
  if (running_.empty() || !multi_) return;
  int stillRunning = 0;
  curl_multi_perform(multi_, &stillRunning);
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Entry* raw = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
    if (!raw) continue;
    TransferResult result;
    result.code = msg->data.result;
    curl_easy_getinfo(raw->easy, CURLINFO_RESPONSE_CODE, &result.status);
    result.ok = result.code == CURLE_OK;
    if (result.code != CURLE_OK) {
      result.error = raw->errorBuffer[0] ? raw->errorBuffer : curl_easy_strerror(result.code);
    }
    auto it = running_.find(raw->id);
    Release(*raw);  // invalidates msg
    if (it != running_.end()) {
      finished_.emplace_back(std::move(it->second), std::move(result));
      running_.erase(it);
    }
  }
}

void CurlMulti::Poll() {
  // A nested call would deliver results in the middle of another handler.
  if (polling_) return;
  polling_ = true;
  Collect();
  // Handlers may start or cancel transfers; those land in the next Poll.
  auto done = std::move(finished_);
  // A moved-from vector has an unspecified state, so it is emptied explicitly before handlers add
  // to it. Pending() no longer counts this batch while its handlers run.
  finished_.clear();
  for (auto& [entry, result] : done) {
    // An exception leaving this loop would drop the remaining results and leave polling_ set,
    // which would stop all later polls.
    try {
      entry->transfer->OnFinished(result);
    } catch (const std::exception& e) {
      engine::Console::Exception(std::string("net: a transfer's completion threw: ") + e.what());
    } catch (...) {
      engine::Console::Exception("net: a transfer's completion threw");
    }
    entry.reset();
  }
  polling_ = false;
}

void CurlMulti::Wait(int timeoutMs) {
  // Results already waiting in finished_ need a Poll, not more network activity, so there is no
  // blocking.
  if (!multi_ || running_.empty() || !finished_.empty()) return;
  curl_multi_poll(multi_, nullptr, 0, timeoutMs, nullptr);
}

void CurlMulti::Sleep(int timeoutMs) {
  if (!multi_ || !finished_.empty()) return;
  // curl_multi_poll waits out the timeout even when it has no sockets to watch.
  curl_multi_poll(multi_, nullptr, 0, timeoutMs, nullptr);
}

void CurlMulti::Wakeup() {
  // Keeps the handle alive during the call, as CloseIdleConnections may be replacing it on the
  // main thread.
  std::lock_guard lock(wakeMutex_);
  if (multi_) curl_multi_wakeup(multi_);
}

bool CurlMulti::CloseIdleConnections() {
  // Running easy handles are attached to the old multi handle. Entries in finished_ have already
  // released theirs and don't matter here.
  if (!running_.empty()) return false;
  // The connection cache belongs to the multi handle: a new handle starts with none.
  CURLM* fresh = NewMulti();
  // The new handle is made first, so a failure leaves the old one in use.
  if (!fresh) return false;
  std::lock_guard lock(wakeMutex_);
  if (multi_) curl_multi_cleanup(multi_);
  multi_ = fresh;
  return true;
}

}  // namespace net
