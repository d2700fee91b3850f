/*
 * Stores typed key-value preferences in an SQLite table, through one connection and a set of
 * prepared statements held by the current Context. Public calls pass through Ready(), which opens
 * the default file on first use, then run a statement inside a Use guard that resets it
 * afterwards. Open selects another file, and Close drops the connection until the next access. A
 * damaged file is set aside and replaced, and if no file can be opened the store falls back to
 * memory. Errors go to the console, and reads then yield the caller's default.
 */
#include "platform/engine/Prefs.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <system_error>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"

namespace engine {
namespace {

// The value column has no declared type, so SQLite keeps integers, floats and text as they were
// bound. The kind column records which setter wrote the row.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind INTEGER NOT NULL,"
    " value"
    ") WITHOUT ROWID";

// Indexes both kStatementSql and PrefsState::statements, so the order must match the SQL list and
// kStatementCount must stay last.
enum Statement { kGet, kSet, kHas, kDelete, kDeleteAll, kKeys, kStatementCount };

constexpr const char* kStatementSql[kStatementCount] = {
    "SELECT kind, value FROM prefs WHERE key = ?1",
    "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)",
    "SELECT kind FROM prefs WHERE key = ?1",
    "DELETE FROM prefs WHERE key = ?1",
    "DELETE FROM prefs",
    "SELECT key FROM prefs ORDER BY key",
};

}  // namespace

namespace detail {

// Main thread only, like every service of the context: no lock.
struct PrefsState {
  // Null means closed, which is what Ready() tests to decide whether to open.
  sqlite3* db = nullptr;
  // Entries stay null when no store could be opened, so callers check their statement before using
  // it.
  sqlite3_stmt* statements[kStatementCount] = {};
  std::filesystem::path path;

  ~PrefsState() { CloseLocked(); }

  // Statements are finalized first because sqlite3_close_v2 keeps a connection alive while any
  // remain. Clearing the pointers makes repeated calls harmless. The path is deliberately left
  // alone: OpenLocked calls this after the new path has been set.
  void CloseLocked() {
    for (auto*& st : statements) {
      sqlite3_finalize(st);
      st = nullptr;
    }
    if (db != nullptr) sqlite3_close_v2(db);
    db = nullptr;
  }
};

Owned<PrefsState> NewPrefsState() {
  return MakeOwned(new PrefsState);
}

}  // namespace detail

namespace {

using Store = detail::PrefsState;

Store& TheStore() {
  return Context::Current().prefs();
}

// Reads the message from the connection, so it has to run before CloseLocked. A null db can occur
// when SQLite couldn't allocate a connection.
void LogSqlError(sqlite3* db, const std::string& what) {
  Console::Error("prefs: " + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no database"));
}

// Resets a statement after use, whatever path leaves the scope.
class Use {
 public:
  explicit Use(sqlite3_stmt* st) : st_(st) {}
  // A statement that has been stepped can't be bound again until it is reset, and one stopped at a
  // row keeps its read transaction open. Clearing the bindings frees the copied key and value.
  ~Use() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  // A copy would reset the shared statement while the first guard is still using it.
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* get() const { return st_; }

 private:
  sqlite3_stmt* st_;
};

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool IsDamaged(int code) {
  // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and
  // 779 & 0xff is 11, SQLITE_CORRUPT.
  int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Opens `target` (a file path or ":memory:") into the store; returns the SQLite result code.
int OpenLocked(Store& s, const std::string& target) {
  s.CloseLocked();
  int rc =
      sqlite3_open_v2(target.c_str(), &s.db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    LogSqlError(s.db, "cannot open " + target);
    // SQLite usually hands back a connection even when opening fails, and it still has to be
    // closed.
    s.CloseLocked();
    return rc;
  }
  sqlite3_extended_result_codes(s.db, 1);
  // Waits up to five seconds for another connection's lock before reporting the database as busy.
  sqlite3_busy_timeout(s.db, 5000);
  // WAL keeps the last committed state intact when the process dies mid-write; FULL syncs the
  // log at each commit so a returned write also survives a power cut.
  if (!Exec(s.db, "PRAGMA journal_mode=WAL") || !Exec(s.db, "PRAGMA synchronous=FULL") ||
      !Exec(s.db, kSchema)) {
    rc = sqlite3_errcode(s.db);
    LogSqlError(s.db, "cannot set up " + target);
    s.CloseLocked();
    // Keeps a failed setup from being returned as success if the connection no longer holds an
    // error code.
    return rc == SQLITE_OK ? SQLITE_ERROR : rc;
  }
  // A damaged page can still let the schema through; check the table as well.
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(s.db, "PRAGMA quick_check", -1, &check, nullptr);
  bool ok = rc == SQLITE_OK && sqlite3_step(check) == SQLITE_ROW &&
            std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  // Must be read before the finalize below, which can change the connection's error code.
  if (!ok) rc = sqlite3_errcode(s.db);
  sqlite3_finalize(check);
  if (!ok) {
    LogSqlError(s.db, "integrity check failed for " + target);
    s.CloseLocked();
    // A check that ran and reported problems leaves no damage code behind, so it is turned into
    // SQLITE_CORRUPT to make OpenPathLocked replace the file.
    return IsDamaged(rc) ? rc : SQLITE_CORRUPT;
  }
  for (int i = 0; i < kStatementCount; ++i) {
    rc = sqlite3_prepare_v3(s.db, kStatementSql[i], -1, SQLITE_PREPARE_PERSISTENT, &s.statements[i],
                            nullptr);
    if (rc != SQLITE_OK) {
      LogSqlError(s.db, "cannot prepare statements");
      // Also finalizes the statements prepared in earlier rounds.
      s.CloseLocked();
      return rc;
    }
  }
  return SQLITE_OK;
}

// The log files must move with the database, since they belong to its contents and not to the
// fresh file. The suffix goes after ".damaged", giving "prefs.db.damaged-wal", so SQLite can still
// pair the set. Missing companions are skipped.
void MoveAside(const std::filesystem::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::path from = path.string() + suffix;
    std::filesystem::path to = path.string() + ".damaged" + suffix;
    std::error_code ec;
    if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, to, ec);
    if (ec) Console::Error("prefs: cannot move " + from.string() + " aside: " + ec.message());
  }
}

// Tries the file, then a fresh file if the first was damaged, then memory. Other failures, such as
// denied access, leave the file in place. A false result still normally leaves a working store,
// but s.path keeps the requested path.
bool OpenPathLocked(Store& s, const std::filesystem::path& path) {
  s.path = path;
  std::error_code ec;
  // An error here isn't reported separately, because opening the file then fails and is logged.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  int rc = OpenLocked(s, path.string());
  if (IsDamaged(rc)) {
    Console::Error("prefs: " + path.string() + " is not a usable store; kept as " + path.string() +
                   ".damaged, starting a fresh one");
    MoveAside(path);
    rc = OpenLocked(s, path.string());
  }
  if (rc == SQLITE_OK) return true;
  Console::Error("prefs: using a store in memory; values will not survive this run");
  OpenLocked(s, ":memory:");
  return false;
}

// The store with a connection, opening the default file on first use.
Store& Ready() {
  Store& s = TheStore();
  // Because this tests just the connection, an access after Close() opens the default file, not
  // the one used before.
  if (s.db == nullptr) OpenPathLocked(s, Application::persistentDataPath() / "prefs.db");
  return s;
}

void BindKey(sqlite3_stmt* st, std::string_view key) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view needn't outlive the call, and the
  // explicit length means it needn't end in a null character.
  sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// Binds the key and kind, and lets bindValue fill parameter 3 with the matching SQLite type. An
// existing row is replaced whole, so a key can change kind. Failures are logged and not returned.
template <class BindValue>
void Write(std::string_view key, PrefKind kind, BindValue bindValue) {
  Store& s = TheStore();
  Ready();
  if (s.statements[kSet] == nullptr) return;
  Use use(s.statements[kSet]);
  BindKey(use.get(), key);
  sqlite3_bind_int(use.get(), 2, static_cast<int>(kind));
  bindValue(use.get(), 3);
  if (sqlite3_step(use.get()) != SQLITE_DONE) {
    LogSqlError(s.db, "cannot store \"" + std::string(key) + "\"");
  }
}

// Runs `read` on the stored value of `key` when it has `kind`; returns whether it did.
template <class Read>
bool ReadAs(std::string_view key, PrefKind kind, Read read) {
  Store& s = TheStore();
  Ready();
  if (s.statements[kGet] == nullptr) return false;
  Use use(s.statements[kGet]);
  BindKey(use.get(), key);
  int rc = sqlite3_step(use.get());
  if (rc == SQLITE_ROW) {
    // Kinds aren't converted: GetFloat on a key written by SetInt returns the default.
    if (sqlite3_column_int(use.get(), 0) != static_cast<int>(kind)) return false;
    read(use.get(), 1);
    return true;
  }
  // SQLITE_DONE just means the key is absent, so it isn't logged.
  if (rc != SQLITE_DONE) LogSqlError(s.db, "cannot read \"" + std::string(key) + "\"");
  return false;
}

}  // namespace

bool Prefs::Open(const std::filesystem::path& path) {
  Store& s = TheStore();
  return OpenPathLocked(s, path);
}

void Prefs::Close() {
  Store& s = TheStore();
  s.CloseLocked();
  s.path.clear();
}

std::filesystem::path Prefs::Path() {
  Store& s = TheStore();
  // Opens the store if needed, so that the default path has been filled in before it is returned.
  Ready();
  return s.path;
}

void Prefs::SetInt(std::string_view key, int32_t value) {
  Write(key, PrefKind::Int, [value](sqlite3_stmt* st, int i) { sqlite3_bind_int(st, i, value); });
}

int32_t Prefs::GetInt(std::string_view key, int32_t defaultValue) {
  int32_t result = defaultValue;
  ReadAs(key, PrefKind::Int, [&](sqlite3_stmt* st, int i) {
    sqlite3_int64 v = sqlite3_column_int64(st, i);
    // Reading 64 bits first lets a stored number outside the int32_t range fall back to the
    // default instead of being truncated.
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
      result = static_cast<int32_t>(v);
    }
  });
  return result;
}

void Prefs::SetFloat(std::string_view key, float value) {
  Write(key, PrefKind::Float,
        [value](sqlite3_stmt* st, int i) { sqlite3_bind_double(st, i, value); });
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
  float result = defaultValue;
  ReadAs(key, PrefKind::Float, [&](sqlite3_stmt* st, int i) {
    // SQLite stores a NaN as NULL.
    result = sqlite3_column_type(st, i) == SQLITE_NULL
                 ? std::numeric_limits<float>::quiet_NaN()
                 : static_cast<float>(sqlite3_column_double(st, i));
  });
  return result;
}

void Prefs::SetString(std::string_view key, std::string_view value) {
  Write(key, PrefKind::String, [value](sqlite3_stmt* st, int i) {
    sqlite3_bind_text(st, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  });
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
  std::string result(defaultValue);
  ReadAs(key, PrefKind::String, [&](sqlite3_stmt* st, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    // The length is asked for after the text, since fetching the text may convert the value.
    // Passing it explicitly keeps embedded null characters.
    result.assign(text != nullptr ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
  });
  return result;
}

bool Prefs::HasKey(std::string_view key) {
  return KindOf(key).has_value();
}

std::optional<PrefKind> Prefs::KindOf(std::string_view key) {
  Store& s = TheStore();
  Ready();
  if (s.statements[kHas] == nullptr) return std::nullopt;
  Use use(s.statements[kHas]);
  BindKey(use.get(), key);
  if (sqlite3_step(use.get()) != SQLITE_ROW) return std::nullopt;
  int kind = sqlite3_column_int(use.get(), 0);
  // Rejects numbers outside the enum before the cast, so HasKey also reports such a row as absent.
  // This relies on String being the last PrefKind.
  if (kind < 0 || kind > static_cast<int>(PrefKind::String)) return std::nullopt;
  return static_cast<PrefKind>(kind);
}

void Prefs::DeleteKey(std::string_view key) {
  Store& s = TheStore();
  Ready();
  if (s.statements[kDelete] == nullptr) return;
  Use use(s.statements[kDelete]);
  BindKey(use.get(), key);
  // Deleting a key that doesn't exist also ends in SQLITE_DONE and isn't an error.
  if (sqlite3_step(use.get()) != SQLITE_DONE) {
    LogSqlError(s.db, "cannot delete \"" + std::string(key) + "\"");
  }
}

void Prefs::DeleteAll() {
  Store& s = TheStore();
  Ready();
  if (s.statements[kDeleteAll] == nullptr) return;
  Use use(s.statements[kDeleteAll]);
  if (sqlite3_step(use.get()) != SQLITE_DONE) LogSqlError(s.db, "cannot delete all keys");
}

std::vector<std::string> Prefs::Keys() {
  Store& s = TheStore();
  Ready();
  std::vector<std::string> keys;
  if (s.statements[kKeys] == nullptr) return keys;
  Use use(s.statements[kKeys]);
  while (sqlite3_step(use.get()) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(use.get(), 0));
    // Copies the text at once, because SQLite's pointer is valid just until the next step.
    keys.emplace_back(text != nullptr ? text : "",
                      static_cast<size_t>(sqlite3_column_bytes(use.get(), 0)));
  }
  return keys;
}

}  // namespace engine
