#pragma once
// Stored preferences: named int, float and string values that survive restarts.
//
// Each key holds one kind of value; writing another kind replaces it, and reading a key with the
// wrong kind gives the default. Values live in an SQLite database ("prefs.db" in the persistent
// data folder unless Open names another file). Every write is committed before the call returns,
// so a process killed at any moment keeps every value whose write returned.
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class PrefKind { Int = 0, Float = 1, String = 2 };

class Prefs {
 public:
  // Uses the database at `path` from now on (closing the current one). Creates the file and its
  // folder when missing. A file that is not a usable database is moved aside to
  // "<path>.damaged" with an error line and a fresh store is started, so nothing is deleted.
  // Returns false (after logging) when no store can be opened there; calls then work on a
  // store in memory that is lost at exit.
  static bool Open(const std::filesystem::path& path);
  // Closes the database; the next call opens the default file again.
  static void Close();
  // The file in use (opening the default one if nothing is open yet).
  static std::filesystem::path Path();

  static void SetInt(std::string_view key, int32_t value);
  static int32_t GetInt(std::string_view key, int32_t defaultValue = 0);
  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static void SetString(std::string_view key, std::string_view value);
  static std::string GetString(std::string_view key, std::string_view defaultValue = "");

  static bool HasKey(std::string_view key);
  static std::optional<PrefKind> KindOf(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  // Every stored key, sorted bytewise.
  static std::vector<std::string> Keys();
};

}  // namespace engine
