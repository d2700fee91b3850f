#pragma once
// The analytics client's durable store: events waiting to be posted, oldest first, events the
// receiver refused for good or that cannot be read back (the dead letters, kept for a person),
// and a few named values (distinct id, account id, super properties). One SQLite file; every
// write is committed before the call returns, so an event whose Push returned survives a crash.
// An event id is stored once: pushing the same id again keeps the first. Main thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

struct sqlite3;

namespace sdk {

class AnalyticsQueue {
 public:
  struct Entry {
    int64_t row = 0;
    std::string eventId;
    std::string body;  // the event as JSON text
  };

  AnalyticsQueue() = default;
  ~AnalyticsQueue();
  AnalyticsQueue(const AnalyticsQueue&) = delete;
  AnalyticsQueue& operator=(const AnalyticsQueue&) = delete;

  // Opens (creating) the file. Only a damaged file (not a database, corrupt, failing its
  // integrity check) is moved aside, with its "-wal" and "-shm" files, to "<path>.damaged"
  // and a fresh one started. A failure with a reason when none can be opened now: a store that is
  // busy or locked by another connection, or that cannot be opened at all, is left as it is,
  // to be opened again later. `busyTimeoutMs`: how long a statement waits for another
  // connection's lock before it reports busy.
  engine::Result<void> Open(const std::filesystem::path& path, int busyTimeoutMs = 1000);
  bool IsOpen() const { return db_ != nullptr; }
  const std::filesystem::path& path() const { return path_; }

  bool Push(std::string_view eventId, std::string_view body);
  std::vector<Entry> Oldest(size_t limit);
  bool Remove(const std::vector<int64_t>& rows);
  size_t Count();

  // Moves stored events to the dead letters with the reason, in one transaction.
  bool Bury(const std::vector<int64_t>& rows, std::string_view reason);
  // Keeps a value that never was a stored event (an unreadable named value) as a dead letter.
  bool BuryText(std::string_view id, std::string_view body, std::string_view reason);
  size_t DeadCount();

  std::optional<std::string> Meta(std::string_view key);
  bool SetMeta(std::string_view key, std::string_view value);
  bool DeleteMeta(std::string_view key);

 private:
  bool Exec(const char* sql);
  void Close();

  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
};

}  // namespace sdk
