// Sections: writer threads (hashing, writing, verifying, renaming); jobs and their transfers on
// the multi handle; starting and cancelling; progress, stalls and completion (Pump).

#include "platform/assets/TransferLoop.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/assets/FileUtil.h"
#include "platform/engine/Time.h"
#include "platform/net/CurlMulti.h"

namespace assets {

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path TempOf(const std::filesystem::path& target) {
  std::filesystem::path p = target;
  p += ".tmp";
  return p;
}

}  // namespace

// ---- writer threads -----------------------------------------------------------------------------

// One file being written by a writer thread. Only that thread touches it after creation.
struct FileWrite {
  TransferLoop::Id id = 0;
  FileTarget target;
  bool sync = false;  // fsync before the rename (read on the writer thread, set before)
  // The writers' lock on folder entries: creates, renames and removes take it, so the writer
  // threads never contend for the cache folder's own lock in the kernel, where waiters spin
  // (most of a cold boot's CPU with every file in one folder); writing and hashing run in
  // parallel.
  std::mutex* entries = nullptr;
  int fd = -1;
  uint64_t written = 0;
  Md5Hasher md5;
  std::string error;

  bool Open() {
    std::error_code ec;
    std::filesystem::create_directories(target.path.parent_path(), ec);
    {
      std::lock_guard lock(*entries);
      fd = ::open(TempOf(target.path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0) error = "Cannot create file : " + TempOf(target.path).string();
    return fd >= 0;
  }
  void Write(const uint8_t* data, size_t size) {
    if (!error.empty()) return;
    if (fd < 0 && !Open()) return;
    md5.Update(data, size);
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::write(fd, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = "Cannot write file : " + TempOf(target.path).string();
        return;
      }
      done += static_cast<size_t>(n);
    }
    written += size;
  }
  void Discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    std::lock_guard lock(*entries);
    std::error_code ec;
    std::filesystem::remove(TempOf(target.path), ec);
  }
  // Verifies and renames; the error text when it fails (the temporary is gone then).
  std::string Finish(bool sync) {
    if (error.empty() && fd < 0) Open();  // an empty file
    if (error.empty() && written != target.size)
      error = "File size mismatch : expected " + std::to_string(target.size) + ", got " +
              std::to_string(written);
    if (error.empty()) {
      std::string actual = md5.Finish();
      if (!EqualsIgnoreCase(actual, target.md5))
        error = "File hash mismatch : expected " + target.md5 + ", got " + actual;
    }
    if (error.empty() && sync && ::fsync(fd) != 0)
      error = "Cannot write file : " + TempOf(target.path).string();
    // Without its own flush the file is made durable by the cache's one file-system sync after
    // the batch; starting its write-back now (without waiting) leaves that sync little to do.
    if (error.empty() && !sync) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (fd >= 0 && ::close(fd) != 0 && error.empty())
      error = "Cannot write file : " + TempOf(target.path).string();
    fd = -1;
    std::lock_guard lock(*entries);
    std::error_code ec;
    if (error.empty()) {
      std::filesystem::rename(TempOf(target.path), target.path, ec);
      if (ec) error = "Cannot rename file to : " + target.path.string();
    }
    if (!error.empty()) std::filesystem::remove(TempOf(target.path), ec);
    return error;
  }
};

struct TransferLoop::Writers {
  enum class Op { Data, Finish, Cancel, Copy };
  struct Task {
    Op op;
    std::shared_ptr<FileWrite> file;
    std::vector<uint8_t> bytes;
    std::filesystem::path source;  // Copy
  };
  struct Lane {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Task> tasks;
    std::thread thread;
  };

  explicit Writers(net::CurlMulti& multi) : multi(multi) {
    unsigned n = std::thread::hardware_concurrency();
    n = std::clamp(n > 1 ? n - 1 : 1u, 1u, 4u);
    for (unsigned i = 0; i < n; ++i) lanes.push_back(std::make_unique<Lane>());
    for (auto& lane : lanes) lane->thread = std::thread([this, l = lane.get()] { Run(*l); });
  }
  ~Writers() {
    {
      std::lock_guard lock(stopMutex);
      stopping = true;
    }
    for (auto& lane : lanes) {
      { std::lock_guard lock(lane->mutex); }
      lane->cv.notify_all();
    }
    for (auto& lane : lanes) lane->thread.join();
  }

  // Tasks of one target always go to the same lane, so a cancelled try is cleaned up before a
  // new try of the same file starts writing.
  Lane& LaneOf(const FileWrite& f) {
    size_t h = std::hash<std::string>{}(f.target.path.string());
    return *lanes[h % lanes.size()];
  }
  void Post(Task task) {
    task.file->entries = &entries;
    Lane& lane = LaneOf(*task.file);
    {
      std::lock_guard lock(lane.mutex);
      lane.tasks.push_back(std::move(task));
    }
    lane.cv.notify_one();
  }
  bool Stopping() {
    std::lock_guard lock(stopMutex);
    return stopping;
  }

  void Run(Lane& lane) {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(lane.mutex);
        lane.cv.wait(lock, [&] { return !lane.tasks.empty() || Stopping(); });
        if (lane.tasks.empty()) return;
        task = std::move(lane.tasks.front());
        lane.tasks.pop_front();
      }
      FileWrite& f = *task.file;
      switch (task.op) {
        case Op::Data:
          f.Write(task.bytes.data(), task.bytes.size());
          break;
        case Op::Cancel:
          f.Discard();
          break;
        case Op::Finish:
          f.Write(task.bytes.data(), task.bytes.size());
          Report(f.id, f.Finish(f.sync));
          break;
        case Op::Copy:
          Report(f.id, Copy(f, task.source));
          break;
      }
    }
  }

  std::string Copy(FileWrite& f, const std::filesystem::path& source) {
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(source, ec);
    if (ec) return "Cannot open file : " + source.string();
    if (size != f.target.size)
      return "File size mismatch : expected " + std::to_string(f.target.size) + ", got " +
             std::to_string(size);
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return "Cannot open file : " + source.string();
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
      ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(in);
        f.Discard();
        return "Cannot read file : " + source.string();
      }
      if (n == 0) break;
      f.Write(buffer.data(), static_cast<size_t>(n));
    }
    ::close(in);
    return f.Finish(f.sync);
  }

  void Report(TransferLoop::Id id, std::string error) {
    {
      std::lock_guard lock(resultMutex);
      results.emplace_back(id, std::move(error));
    }
    multi.Wakeup();
  }
  std::vector<std::pair<TransferLoop::Id, std::string>> TakeResults() {
    std::lock_guard lock(resultMutex);
    return std::exchange(results, {});
  }

  net::CurlMulti& multi;
  std::mutex entries;  // FileWrite::entries
  std::vector<std::unique_ptr<Lane>> lanes;
  std::mutex stopMutex;
  bool stopping = false;
  std::mutex resultMutex;
  std::vector<std::pair<TransferLoop::Id, std::string>> results;
};

// ---- jobs and their transfers -------------------------------------------------------------------

// Shared between the loop and the job's transfer on the multi handle: a cancelled job's transfer
// may still be delivered (as aborted) after the loop has dropped the job or is gone, so `loop`
// is cleared when the loop lets go, and a delivery to a job without a loop is ignored.
struct TransferLoop::Job {
  enum class Kind { Text, File, Copy } kind = Kind::Text;
  Id id = 0;
  TransferLoop* loop = nullptr;
  net::CurlMulti::Id transfer = 0;  // 0: no transfer on the multi handle (copies, finished)
  std::string url;
  Done done;
  // Text
  std::string body;
  size_t maxBytes = 0;
  // File
  std::shared_ptr<FileWrite> file;
  std::vector<uint8_t> staging;
  size_t stagingLimit = 0;
  int64_t received = 0;
  bool tooLarge = false;
  // Stall detection on the engine clock: when the byte count last moved.
  double stallSeconds = 0;
  double lastMoveAt = 0;
  int64_t lastMoveBytes = 0;
  bool stalled = false;
  // Time limit on the engine clock (text fetches): the whole transfer ends by then.
  double limitSeconds = 0;
  double deadlineAt = 0;
  bool timedOut = false;
};

class JobTransfer : public net::Transfer {
 public:
  explicit JobTransfer(std::shared_ptr<TransferLoop::Job> job) : job_(std::move(job)) {}

  bool OnData(std::string_view bytes) override {
    TransferLoop::Job& job = *job_;
    if (!job.loop) return false;
    if (job.kind == TransferLoop::Job::Kind::Text) {
      if (job.body.size() + bytes.size() > job.maxBytes) {
        job.tooLarge = true;
        return false;
      }
      job.body.append(bytes);
      job.received += static_cast<int64_t>(bytes.size());
      return true;
    }
    if (static_cast<uint64_t>(job.received) + bytes.size() > job.file->target.size) {
      job.tooLarge = true;  // more bytes than the manifest lists: stop at once
      return false;
    }
    job.received += static_cast<int64_t>(bytes.size());
    job.staging.insert(job.staging.end(), bytes.begin(), bytes.end());
    // Hand the bytes to the writers as they pile up, so hashing overlaps the download.
    if (job.staging.size() >= job.stagingLimit) job.loop->OnStaged(job);
    return true;
  }

  // The loop counts bytes itself (OnData) for progress and stalls.
  bool WantsProgress() const override { return false; }

  void OnFinished(const net::TransferResult& result) override {
    if (job_->loop) job_->loop->OnTransferDone(*job_, result);
  }

 private:
  std::shared_ptr<TransferLoop::Job> job_;
};

// ---- starting and cancelling --------------------------------------------------------------------

TransferLoop::TransferLoop() : TransferLoop(net::CurlMulti::Instance()) {}

TransferLoop::TransferLoop(net::CurlMulti& multi)
    : multi_(multi), writers_(std::make_unique<Writers>(multi)) {}

TransferLoop::~TransferLoop() {
  CancelAll();
  writers_.reset();  // drains the cancel tasks, joins
  // The CDN connections kept for the next file are not needed any more.
  multi_.CloseIdleConnections();
}

TransferSettings& TransferLoop::Settings() {
  static TransferSettings settings;
  return settings;
}

TransferLoop::Id TransferLoop::Add(std::shared_ptr<Job> job, std::chrono::milliseconds limit) {
  Id id = nextId_++;
  job->id = id;
  job->loop = this;
  if (job->file) job->file->id = id;
  jobs_.emplace(id, job);
  if (job->kind == Job::Kind::Copy) {
    writers_->Post({Writers::Op::Copy, job->file, {}, job->url});
    return id;
  }
  const TransferSettings& s = Settings();
  job->lastMoveAt = engine::Time::RealtimeAsDouble();
  job->stallSeconds = std::chrono::duration<double>(s.stallTimeout).count();
  if (limit.count() > 0) {
    job->limitSeconds = std::chrono::duration<double>(limit).count();
    job->deadlineAt = job->lastMoveAt + job->limitSeconds;
  }
  CURL* easy = curl_easy_init();
  if (!easy) {
    job->transfer = multi_.Fail(std::make_unique<JobTransfer>(job), "Cannot create a transfer");
    return id;
  }
  // No total time-out in libcurl: it runs on real time, and the limit is on the engine clock
  // (CheckStalls), so with an injected clock real time alone never ends a transfer.
  net::ApplyCommonOptions(easy, job->url, s.connectTimeout, std::chrono::milliseconds(0), 5);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(s.receiveBuffer));
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  job->transfer = multi_.Start(easy, std::make_unique<JobTransfer>(job));
  return id;
}

TransferLoop::Id TransferLoop::FetchText(const std::string& url, std::chrono::milliseconds timeout,
                                         size_t maxBytes, Done done) {
  auto job = std::make_shared<Job>();
  job->kind = Job::Kind::Text;
  job->url = url;
  job->done = std::move(done);
  job->maxBytes = maxBytes;
  return Add(std::move(job), std::max(std::chrono::milliseconds(1), timeout));
}

TransferLoop::Id TransferLoop::FetchFile(const std::string& url, const FileTarget& target,
                                         Done done) {
  auto job = std::make_shared<Job>();
  job->kind = Job::Kind::File;
  job->url = url;
  job->done = std::move(done);
  job->file = std::make_shared<FileWrite>();
  job->file->target = target;
  job->file->sync = Settings().syncEachFile;
  job->stagingLimit = Settings().receiveBuffer;
  job->staging.reserve(static_cast<size_t>(std::min<uint64_t>(target.size, job->stagingLimit)));
  // No limit on the whole file: a slow but moving transfer goes on, a stalled one is cut.
  return Add(std::move(job), std::chrono::milliseconds(0));
}

TransferLoop::Id TransferLoop::CopyFile(const std::filesystem::path& source,
                                        const FileTarget& target, Done done) {
  auto job = std::make_shared<Job>();
  job->kind = Job::Kind::Copy;
  job->url = source.string();
  job->done = std::move(done);
  job->file = std::make_shared<FileWrite>();
  job->file->target = target;
  job->file->sync = Settings().syncEachFile;
  return Add(std::move(job), std::chrono::milliseconds(0));
}

void TransferLoop::Cancel(Id id) {
  std::erase_if(due_, [id](const auto& d) { return d.first == id; });
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return;
  std::shared_ptr<Job> job = std::move(it->second);
  jobs_.erase(it);
  job->loop = nullptr;
  job->done = nullptr;  // releases what the callback holds now, not at the late delivery
  if (job->transfer) multi_.Cancel(std::exchange(job->transfer, 0));
  // A file the writer has begun is discarded by it (in order, after its pending writes).
  if (job->file) writers_->Post({Writers::Op::Cancel, job->file, {}, {}});
}

void TransferLoop::CancelAll() {
  while (!jobs_.empty()) Cancel(jobs_.begin()->first);
  due_.clear();
}

int64_t TransferLoop::Received(Id id) const {
  auto it = jobs_.find(id);
  return it == jobs_.end() ? 0 : it->second->received;
}

size_t TransferLoop::ActiveCount() const {
  return jobs_.size();
}

// ---- progress, stalls and completion ------------------------------------------------------------

void TransferLoop::OnStaged(Job& job) {
  writers_->Post({Writers::Op::Data, job.file, std::move(job.staging), {}});
  job.staging = {};
  job.staging.reserve(job.stagingLimit);
}

void TransferLoop::OnTransferDone(Job& job, const net::TransferResult& r) {
  job.transfer = 0;
  TransferResult result;
  result.status = r.status;
  if (r.code == CURLE_OK && !r.aborted) {
    result.ok = true;
  } else if (job.timedOut) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", job.limitSeconds);
    result.error = std::string("Transfer timed out : no complete answer within ") + seconds +
                   " s : " + job.url;
  } else if (job.stalled) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", job.stallSeconds);
    result.error = std::string("Transfer stalled : no data for ") + seconds + " s : " + job.url;
  } else if (job.tooLarge) {
    result.error = job.kind == Job::Kind::Text
                       ? "Response too large : " + job.url
                       : "File size mismatch : more than " + std::to_string(job.file->target.size) +
                             " bytes from " + job.url;
  } else if (r.code == CURLE_HTTP_RETURNED_ERROR) {
    result.error = "HTTP " + std::to_string(r.status) + " : " + job.url;
  } else {
    result.error = r.error + " : " + job.url;
  }
  if (job.kind == Job::Kind::Text) {
    if (result.ok) result.body = std::move(job.body);
    due_.emplace_back(job.id, std::move(result));
  } else if (result.ok) {
    writers_->Post({Writers::Op::Finish, job.file, std::move(job.staging), {}});
    job.staging = {};
  } else {
    writers_->Post({Writers::Op::Cancel, job.file, {}, {}});
    due_.emplace_back(job.id, std::move(result));
  }
}

void TransferLoop::CheckStalls() {
  const double now = engine::Time::RealtimeAsDouble();
  for (auto& [id, job] : jobs_) {
    if (!job->transfer || job->stalled || job->timedOut) continue;
    if (job->limitSeconds > 0 && now >= job->deadlineAt) {
      job->timedOut = true;  // delivered as aborted at the next poll, reported as the time-out
      multi_.Cancel(job->transfer);
      continue;
    }
    if (job->received != job->lastMoveBytes) {
      job->lastMoveBytes = job->received;
      job->lastMoveAt = now;
    } else if (job->stallSeconds > 0 && now - job->lastMoveAt >= job->stallSeconds) {
      // Delivered as aborted at the next poll, and reported as the stall.
      job->stalled = true;
      multi_.Cancel(job->transfer);
    }
  }
}

void TransferLoop::DrainWriterResults() {
  for (auto& [id, error] : writers_->TakeResults()) {
    auto it = jobs_.find(id);
    if (it == jobs_.end()) continue;  // cancelled meanwhile
    TransferResult r;
    r.ok = error.empty();
    r.error = std::move(error);
    if (!r.ok && it->second->kind == Job::Kind::File) r.error += " : " + it->second->url;
    due_.emplace_back(id, std::move(r));
  }
}

void TransferLoop::Complete(Id id, TransferResult result) {
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return;
  std::shared_ptr<Job> job = std::move(it->second);
  jobs_.erase(it);
  job->loop = nullptr;
  Done done = std::move(job->done);
  if (done) done(result);
}

void TransferLoop::Pump() {
  if (pumping_) return;
  pumping_ = true;
  Clock::time_point deadline = Clock::now() + Settings().frameBudget;
  for (;;) {
    multi_.Poll();  // advances every transfer; ends of this loop's ones land in due_
    CheckStalls();
    DrainWriterResults();
    // Callbacks may start new jobs (filling the freed slots at once) or cancel others.
    while (!due_.empty()) {
      auto due = std::exchange(due_, {});
      for (auto& [id, result] : due) Complete(id, std::move(result));
    }
    if (jobs_.empty()) break;
    auto now = Clock::now();
    if (now >= deadline) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    multi_.Sleep(static_cast<int>(std::max<int64_t>(1, left)));
  }
  pumping_ = false;
}

}  // namespace assets
