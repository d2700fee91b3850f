/*
 * Loads the JSON tables named in a list asset once, keeps them by asset name and serves rows from
 * them. initGameTable runs LoadTables and then RunWaitingCallbacks; callbacks given to checkInit
 * before that are queued, later ones run at once. Loading counts as finished even when the list is
 * unusable, so waiting code still runs, with no tables.
 */
#include "core/GlobalTable.h"

#include <exception>
#include <utility>

#include "core/GameLog.h"
#include "core/GameResource.h"
#include "platform/assets/AssetTypes.h"
#include "platform/engine/Console.h"
#include "platform/json/Tree.h"

namespace korvo {
namespace {

constexpr std::string_view kListFile = "AllJson.txt";
constexpr std::string_view kTableFolder = "Json/";

// A view into the asset's bytes, not a copy: the asset must outlive it.
std::string_view TextOf(const assets::TextAsset& asset) {
  const auto& bytes = asset.bytes();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void GlobalTable::initGameTable() {
  LoadTables();
  RunWaitingCallbacks();
}

void GlobalTable::LoadTables() {
  if (loadStarted_) return;
  loadStarted_ = true;
  // Keeps callbacks queued after m_init turns true, until RunWaitingCallbacks clears it.
  holding_ = true;
  auto list = GameResource::LoadRes<assets::TextAsset>(kListFile, MatchMode::TextAsset);
  if (!list) {
    engine::Console::Error("load json text all: " + std::string(kListFile) + " is missing");
    m_init = true;
    return;
  }
  engine::Console::Log("load json text all:" + list->Name());
  json::ParseResult parsed = json::ParseTree(TextOf(*list));
  if (!parsed.root.IsArray()) {
    engine::Console::Error("load json text all: " + std::string(kListFile) +
                           " is not a JSON array: " + parsed.error);
    m_init = true;
    return;
  }
  const json::Node names = parsed.root;
  for (size_t i = 0; i < names.Count(); ++i) {
    const std::string file = names[i].Text();
    auto asset = GameResource::LoadRes<assets::TextAsset>(std::string(kTableFolder) + file,
                                                          MatchMode::TextAsset);
    if (!asset) {
      engine::Console::Error("load json table: " + std::string(kTableFolder) + file +
                             " is missing");
      // One missing table does not stop the others from loading.
      continue;
    }
    json::ParseResult table = json::ParseTree(TextOf(*asset));
    if (table.status == json::ParseResult::Status::Error) {
      engine::Console::Error("load json table: " + std::string(kTableFolder) + file +
                             " does not parse: " + table.error);
      continue;
    }
    // The key is the asset's own name, not the entry in the list; lookups must use that name.
    Register(asset->Name(), std::move(table.root));
  }
  m_init = true;
}

void GlobalTable::Register(const std::string& name, json::Node root) {
  // The first table of a name wins.
  if (m_tableMap.contains(name)) {
    engine::Console::Warning("load json table: a second table named " + name + " is ignored");
    return;
  }
  m_tableMap.emplace(name, std::move(root));
}

void GlobalTable::RunWaitingCallbacks() {
  if (!m_init) return;
  // Cleared before the callbacks run; otherwise checkInit would put further ones into the emptied
  // m_callback, which this pass no longer reads.
  holding_ = false;
  // A callback may register further ones: those run at once, as the tables are loaded.
  std::vector<std::function<void()>> waiting = std::exchange(m_callback, {});
  for (auto& callback : waiting) {
    // Caught per callback, so a std::exception from one does not keep the later ones from running.
    try {
      callback();
    } catch (const std::exception& e) {
      GameLog::Error(std::string("table load callback failed: ") + e.what());
    }
  }
}

void GlobalTable::checkInit(std::function<void()> callback) {
  if (!callback) return;
  if (m_init && !holding_) {
    callback();
    return;
  }
  m_callback.push_back(std::move(callback));
}

// A missing table gives a null node without a log line, unlike GetTableData.
json::Node GlobalTable::GetTable(std::string_view table) const {
  auto it = m_tableMap.find(table);
  return it == m_tableMap.end() ? json::Node() : it->second;
}

json::Node GlobalTable::GetTableData(std::string_view table, std::string_view id) const {
  auto it = m_tableMap.find(table);
  // A table whose root is null counts as missing.
  if (it == m_tableMap.end() || it->second.IsNull()) {
    engine::Console::Error("Error Table => " + std::string(table) +
                           " Is Not Have:" + std::string(id));
    return {};
  }
  return it->second.At(id);
}

json::Node GlobalTable::GetTableData(std::string_view table, int32_t id) const {
  return GetTableData(table, std::to_string(id));
}

// For "fHPShowTime" this reads the field "value" of that row in "Global"; GlobalFunc::init tests
// the result for null and then keeps its default.
json::Node GlobalTable::GetGlobalConfig(std::string_view id) const {
  return GetTableData("Global", id)["value"];
}

}  // namespace korvo
