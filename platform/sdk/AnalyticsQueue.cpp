/*
 * Stores analytics events in a SQLite file so that they outlast the process. Open must succeed
 * first; until then the other calls report failure or return nothing. Events go in through Push,
 * are read in insertion order with Oldest, and leave by row number through Remove, or through
 * Bury, which keeps a copy with a reason in dead_letters. Reading does not take an event out, so
 * it is returned again until one of those two succeeds. A separate meta table holds key/value
 * strings.
 */
#include "platform/sdk/AnalyticsQueue.h"

#include <sqlite3.h>

#include <system_error>

#include "platform/engine/Console.h"

namespace sdk {
namespace {

// AUTOINCREMENT never reuses a row number, so ordering by row is insertion order even after
// deletions. The default for buried turns a Julian day into milliseconds since 1970: 2440588.5,
// one day after the epoch, gives 86400000.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events ("
    " row INTEGER PRIMARY KEY AUTOINCREMENT,"
    " event_id TEXT NOT NULL UNIQUE,"
    " body TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"
    " WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS dead_letters ("
    " row INTEGER PRIMARY KEY AUTOINCREMENT,"
    " event_id TEXT NOT NULL,"
    " body TEXT NOT NULL,"
    " reason TEXT NOT NULL,"
    " buried INTEGER NOT NULL"  // unix ms
    " DEFAULT (CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)));";

// The low byte is the primary result code; extended codes add detail above it.
// SQLITE_CORRUPT_INDEX is 779, and 779 & 0xFF is 11, SQLITE_CORRUPT.
bool IsDamage(int rc) {
  return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB;
}

// A prepared statement finalized at scope end.
class Stmt {
 public:
  // With no database or SQL that does not compile, st_ stays null; callers test for that through
  // operator bool. Finalizing null does nothing.
  Stmt(sqlite3* db, const char* sql) {
    if (db) sqlite3_prepare_v2(db, sql, -1, &st_, nullptr);
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  explicit operator bool() const { return st_ != nullptr; }
  sqlite3_stmt* get() const { return st_; }
  void Bind(int i, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view need not outlive
    // it.
    sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Bind(int i, int64_t v) { sqlite3_bind_int64(st_, i, v); }
  int Step() { return sqlite3_step(st_); }
  std::string Text(int col) const {
    // The text is fetched before its byte count, so the count refers to the UTF-8 form. A NULL
    // column becomes an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

}  // namespace

AnalyticsQueue::~AnalyticsQueue() {
  Close();
}

void AnalyticsQueue::Close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Needs an open db_. The message is allocated by SQLite and must be freed with sqlite3_free, which
// accepts null.
bool AnalyticsQueue::Exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK)
    engine::Console::Error(std::string("[sdk] analytics store: ") + (message ? message : "?"));
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

engine::Result<void> AnalyticsQueue::Open(const std::filesystem::path& path, int busyTimeoutMs) {
  Close();
  path_ = path;
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  // The second attempt runs only after a damaged file was moved aside, and it then creates a new
  // one. Damage found on that attempt is returned as a failure.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string why;
    bool damaged = false;
    int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
      // Before anything reads the file: a lock held by another connection is waited for, and
      // a busy answer after that is no sign of damage.
      sqlite3_busy_timeout(db_, busyTimeoutMs);
      for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", kSchema}) {
        rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) break;
      }
    }
    if (rc == SQLITE_OK) {
      // The check statement ends with this block, so it is finalized before any Close below.
      Stmt check(db_, "PRAGMA quick_check");
      rc = check ? check.Step() : sqlite3_errcode(db_);
      // quick_check reports problems as rows, not as an error code: a single "ok" means none were
      // found, and any other first row describes the damage.
      if (rc == SQLITE_ROW) {
        if (check.Text(0) == "ok") return {};
        damaged = true;
        why = "integrity check: " + check.Text(0);
      }
    }
    // Read before Close, while the connection still holds its last error. A failure such as a busy
    // lock or a full disk is not damage, so the file stays where it is.
    if (why.empty()) {
      why = db_ ? sqlite3_errmsg(db_) : "cannot open";
      damaged = IsDamage(db_ ? sqlite3_extended_errcode(db_) : rc);
    }
    if (attempt == 0 && damaged) {
      // Keep what was there, journal files included, for a person to look at; start afresh.
      // Moved while still open: closing the last connection would delete the journal files.
      std::filesystem::path aside = path;
      aside += ".damaged";
      bool moved = true;
      for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path from = path;
        from += suffix;
        std::filesystem::path to = aside;
        to += suffix;
        if (!std::filesystem::exists(from, ec)) continue;
        std::filesystem::rename(from, to, ec);
        // One failed rename is enough to give up, as a fresh database must not start beside
        // leftover files of the old one.
        moved = moved && !ec;
      }
      Close();
      engine::Console::Error("[sdk] analytics store " + path.string() + " is damaged (" + why +
                             "); moved aside to " + aside.string());
      if (moved) continue;
    }
    // SQLite usually hands back a connection even when opening fails, and it still has to be
    // closed.
    Close();
    return engine::Fail(path.string() + ": " + why);
  }
  return engine::Fail(path.string() + ": cannot open");
}

// A repeated eventId is ignored and still returns true: the first body stays, so pushing the same
// event again does no harm.
bool AnalyticsQueue::Push(std::string_view eventId, std::string_view body) {
  Stmt st(db_, "INSERT OR IGNORE INTO events (event_id, body) VALUES (?1, ?2)");
  if (!st) return false;
  st.Bind(1, eventId);
  st.Bind(2, body);
  return st.Step() == SQLITE_DONE;
}

// An empty result can mean an empty queue or a store that could not be read. A step that fails
// midway ends the list with the entries read so far.
std::vector<AnalyticsQueue::Entry> AnalyticsQueue::Oldest(size_t limit) {
  std::vector<Entry> out;
  Stmt st(db_, "SELECT row, event_id, body FROM events ORDER BY row LIMIT ?1");
  if (!st) return out;
  st.Bind(1, static_cast<int64_t>(limit));
  while (st.Step() == SQLITE_ROW)
    out.push_back({sqlite3_column_int64(st.get(), 0), st.Text(1), st.Text(2)});
  return out;
}

// All rows go in one transaction: one failed delete rolls back the others. A row number that no
// longer exists counts as removed.
bool AnalyticsQueue::Remove(const std::vector<int64_t>& rows) {
  if (!db_) return false;
  if (!Exec("BEGIN")) return false;
  bool ok = true;
  for (int64_t row : rows) {
    Stmt st(db_, "DELETE FROM events WHERE row = ?1");
    st.Bind(1, row);
    ok = st && st.Step() == SQLITE_DONE && ok;
  }
  return Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

// Copying and deleting share one transaction, so an event cannot end up in both tables or in
// neither.
bool AnalyticsQueue::Bury(const std::vector<int64_t>& rows, std::string_view reason) {
  if (!db_) return false;
  if (!Exec("BEGIN")) return false;
  bool ok = true;
  for (int64_t row : rows) {
    Stmt copy(db_,
              "INSERT INTO dead_letters (event_id, body, reason)"
              " SELECT event_id, body, ?2 FROM events WHERE row = ?1");
    copy.Bind(1, row);
    copy.Bind(2, reason);
    Stmt drop(db_, "DELETE FROM events WHERE row = ?1");
    drop.Bind(1, row);
    // The copy must step before the delete, because its SELECT reads the row that the delete takes
    // away.
    ok = copy && drop && copy.Step() == SQLITE_DONE && drop.Step() == SQLITE_DONE && ok;
  }
  return Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

// Buries text that was never in events. Ids are not unique in dead_letters, so the same one may be
// buried more than once.
bool AnalyticsQueue::BuryText(std::string_view id, std::string_view body, std::string_view reason) {
  Stmt st(db_, "INSERT INTO dead_letters (event_id, body, reason) VALUES (?1, ?2, ?3)");
  if (!st) return false;
  st.Bind(1, id);
  st.Bind(2, body);
  st.Bind(3, reason);
  return st.Step() == SQLITE_DONE;
}

// Returns 0 on failure too, which looks the same as an empty table.
size_t AnalyticsQueue::DeadCount() {
  Stmt st(db_, "SELECT COUNT(*) FROM dead_letters");
  if (!st || st.Step() != SQLITE_ROW) return 0;
  return static_cast<size_t>(sqlite3_column_int64(st.get(), 0));
}

size_t AnalyticsQueue::Count() {
  Stmt st(db_, "SELECT COUNT(*) FROM events");
  if (!st || st.Step() != SQLITE_ROW) return 0;
  return static_cast<size_t>(sqlite3_column_int64(st.get(), 0));
}

// No value is returned both for a missing key and for a failed read; a stored empty string comes
// back as an empty string.
std::optional<std::string> AnalyticsQueue::Meta(std::string_view key) {
  Stmt st(db_, "SELECT value FROM meta WHERE key = ?1");
  if (!st) return std::nullopt;
  st.Bind(1, key);
  if (st.Step() != SQLITE_ROW) return std::nullopt;
  return st.Text(0);
}

bool AnalyticsQueue::SetMeta(std::string_view key, std::string_view value) {
  Stmt st(db_, "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
  if (!st) return false;
  st.Bind(1, key);
  st.Bind(2, value);
  return st.Step() == SQLITE_DONE;
}

// Deleting a key that is not there also returns true.
bool AnalyticsQueue::DeleteMeta(std::string_view key) {
  Stmt st(db_, "DELETE FROM meta WHERE key = ?1");
  if (!st) return false;
  st.Bind(1, key);
  return st.Step() == SQLITE_DONE;
}

}  // namespace sdk
