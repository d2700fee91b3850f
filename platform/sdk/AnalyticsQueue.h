#pragma once
// The analytics client's durable store: events waiting to be posted, oldest first, and a few
// named values (distinct id, account id, super properties). One SQLite file; every write is
// committed before the call returns, so an event whose Push returned survives a crash. An event
// id is stored once: pushing the same id again keeps the first. Main thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // Opens (creating) the file. A file that is not a usable database is moved aside to
  // "<path>.damaged" and a fresh one started; false with a reason when none can be opened.
  bool Open(const std::filesystem::path& path, std::string* error);
  bool IsOpen() const { return db_ != nullptr; }
  const std::filesystem::path& path() const { return path_; }

  bool Push(std::string_view eventId, std::string_view body);
  std::vector<Entry> Oldest(size_t limit);
  bool Remove(const std::vector<int64_t>& rows);
  size_t Count();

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
