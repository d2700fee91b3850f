#pragma once
// The configuration tables: every JSON table listed in "AllJson.txt", loaded once and kept by
// name, with row lookups by table and id. One instance per engine context; main thread only.
//
// The tables are parsed into json::ParseTree's compact trees: a row lookup is a hash probe
// whatever the table size, and members keep their document order.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Singleton.h"
#include "platform/json/Node.h"

namespace korvo {

class GlobalTable : public Singleton<GlobalTable> {
 public:
  static GlobalTable& Instance() { return GetInstance(); }

  // Loads "AllJson.txt" and every table it lists, marks the tables loaded, then runs the
  // callbacks waiting for that. A missing or broken list or table is logged and skipped; the
  // tables still count as loaded so that no waiting callback is left behind. Later calls load
  // nothing again.
  void initGameTable();
  bool IsLoaded() const { return m_init; }
  // Runs `callback` now when the tables are loaded; otherwise it waits for the load. Every
  // waiting callback runs once, in the order given.
  void checkInit(std::function<void()> callback);

  // The table's root node, or absent when no table of that name is loaded.
  json::Node GetTable(std::string_view table) const;
  // The row node; absent (and one error line) for an unknown table; absent without a line for
  // an unknown row or a table whose root is not an object.
  json::Node GetTableData(std::string_view table, std::string_view id) const;
  json::Node GetTableData(std::string_view table, int32_t id) const;
  // The "value" member of the row of the "Global" table; absent when the table, the row or the
  // member is missing.
  json::Node GetGlobalConfig(std::string_view id) const;

  // The two halves of initGameTable, for App::Init, which runs the callbacks only once the
  // facade has started completely: between the two, checkInit keeps its callback waiting.
  void LoadTables();
  void RunWaitingCallbacks();

 private:
  friend class engine::Context;
  GlobalTable() = default;

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  void Register(const std::string& name, json::Node root);

  std::unordered_map<std::string, json::Node, NameHash, std::equal_to<>> m_tableMap;
  bool m_init = false;
  bool loadStarted_ = false;
  bool holding_ = false;                          // loaded, callbacks not yet released
  std::vector<std::function<void()>> m_callback;  // waiting for the load, in order
};

}  // namespace korvo
