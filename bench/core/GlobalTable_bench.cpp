// Configuration tables: loading and row lookups at the scale of a full game's tables.
// Goals, on 50 (or 200) generated tables of 3,700 rows with 10-20 columns each (about 50 MB, or
// 200 MB, of JSON):
//   TableLoad           GlobalTable::initGameTable (reading the text assets from the package and
//                       parsing them) takes at most the time of rapidjson's DOM parse of the
//                       same bytes alone, measured in the same run: counter "load_vs_rapidjson"
//                       <= 1.0 ("load_vs_nlohmann" against nlohmann::json::parse). Both
//                       competitors' documents are checked for every row.
//                       "tree_bytes_per_json_byte" reports the memory the loaded tables take.
//   RowLookup           GetTableData(table, id) over random rows of every table: <= 150 ns
//                       (the reported time is per lookup). RowLookupAndRead adds reading one
//                       column of the row, i.e. the row's first trip from memory.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/GameResource.h"
#include "core/GlobalTable.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Rows in the shape of the sample tables: an id, names, numbers kept as text, plain numbers,
// floats, a short list.
std::string MakeTable(int tableIndex, int rows, std::mt19937& rng) {
  const int columns = 10 + tableIndex % 11;
  std::uniform_int_distribution<int> number(0, 100000);
  std::string text = "{\n";
  for (int r = 1; r <= rows; ++r) {
    const std::string id = std::to_string(r * 3 + tableIndex);
    text += "  \"" + id + "\": {\"id\": " + id + ", \"Name\": \"row_" + id + "_名称\"";
    for (int c = 2; c < columns; ++c) {
      text += ", \"col" + std::to_string(c) + "\": ";
      switch (c % 5) {
        case 0:
          text += std::to_string(number(rng));
          break;
        case 1:
          text += "\"" + std::to_string(number(rng)) + "\"";
          break;
        case 2:
          text += std::to_string(number(rng) / 7.0);
          break;
        case 3:
          text += "\"text value " + std::to_string(number(rng)) + "\"";
          break;
        default:
          text += "[" + std::to_string(number(rng) % 10) + ", " + std::to_string(number(rng)) + "]";
      }
    }
    text += r == rows ? "}\n" : "},\n";
  }
  text += "}\n";
  return text;
}

struct Corpus {
  fs::path root;
  std::vector<std::string> names;  // table names
  std::vector<std::string> texts;
  std::vector<std::vector<std::string>> ids;  // row ids per table
  size_t bytes = 0;

  Corpus(int tables, int rows) {
    root = fs::temp_directory_path() / ("korvo-table-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path folder = root / (std::string(korvo::GameResource::kResRoot) + "TextAsset");
    fs::create_directories(folder / "Json");
    std::mt19937 rng(7);
    std::string list = "[";
    for (int t = 0; t < tables; ++t) {
      names.push_back("Table" + std::to_string(t));
      texts.push_back(MakeTable(t, rows, rng));
      bytes += texts.back().size();
      ids.emplace_back();
      for (int r = 1; r <= rows; ++r) ids.back().push_back(std::to_string(r * 3 + t));
      std::ofstream(folder / "Json" / (names.back() + ".json"), std::ios::binary) << texts.back();
      list += (t ? ", \"" : "\"") + names.back() + ".json\"";
    }
    std::ofstream(folder / "AllJson.txt", std::ios::binary) << list + "]";
  }
  ~Corpus() { fs::remove_all(root); }
};

// A context with the package "Main" over the corpus, ready for initGameTable.
struct Session {
  engine::Context context;
  explicit Session(const Corpus& corpus) {
    engine::Console::SetStderrEnabled(false);
    assets::AssetSystem::Initialize();
    auto* package = assets::AssetSystem::CreatePackage("Main");
    auto init = package->InitializeAsync(assets::EditorSimulateParameters{corpus.root});
    init->WaitForAsyncComplete();
    assets::AssetSystem::SetDefaultPackage(package);
  }
};

void TableLoad(benchmark::State& state, int tables, int rows) {
  Corpus corpus(tables, rows);
  double loadTotal = 0;
  double parseTotal = 0;
  double rapidTotal = 0;
  double treeBytes = 0;
  for (auto _ : state) {
    // Each competitor keeps every table it parsed, as the loaded tables stay in memory.
    std::vector<nlohmann::json> nlohmannDocs;
    nlohmannDocs.reserve(corpus.texts.size());
    const auto p0 = Clock::now();
    for (const auto& text : corpus.texts) {
      nlohmannDocs.push_back(nlohmann::json::parse(text));
      if (nlohmannDocs.back().size() != static_cast<size_t>(rows)) {
        state.SkipWithError("nlohmann lost rows");
      }
    }
    const auto p1 = Clock::now();
    parseTotal += Seconds(p0, p1);
    std::vector<rapidjson::Document> rapidDocs(corpus.texts.size());
    const auto r0 = Clock::now();
    for (size_t t = 0; t < corpus.texts.size(); ++t) {
      rapidjson::Document& doc = rapidDocs[t];
      doc.Parse(corpus.texts[t].c_str());  // the text holds no NUL: the null-terminated form
      if (doc.HasParseError() || !doc.IsObject() ||
          doc.MemberCount() != static_cast<unsigned>(rows)) {
        state.SkipWithError("rapidjson lost rows");
      }
    }
    const auto r1 = Clock::now();
    rapidTotal += Seconds(r0, r1);
    state.PauseTiming();
    nlohmannDocs.clear();
    rapidDocs.clear();
    state.ResumeTiming();

    state.PauseTiming();
    std::optional<Session> session(std::in_place, corpus);
    state.ResumeTiming();
    const auto l0 = Clock::now();
    korvo::GlobalTable::Instance().initGameTable();
    const auto l1 = Clock::now();
    loadTotal += Seconds(l0, l1);
    state.SetIterationTime(Seconds(l0, l1));
    state.PauseTiming();
    treeBytes = 0;
    for (size_t t = 0; t < corpus.names.size(); ++t) {
      auto table = korvo::GlobalTable::Instance().GetTable(corpus.names[t]);
      if (table.Count() != static_cast<size_t>(rows)) state.SkipWithError("the tables lost rows");
      treeBytes += static_cast<double>(table.TreeMemoryBytes());
    }
    session.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
  state.counters["load_vs_nlohmann"] = parseTotal > 0 ? loadTotal / parseTotal : 0;
  state.counters["load_vs_rapidjson"] = rapidTotal > 0 ? loadTotal / rapidTotal : 0;
  state.counters["json_MB"] = static_cast<double>(corpus.bytes) / 1e6;
  state.counters["tree_bytes_per_json_byte"] = treeBytes / static_cast<double>(corpus.bytes);
}

// `readRow`: also read the row's first column, which brings the row itself into the cache (on
// this machine a random read from main memory costs about 200 ns on its own).
void RowLookup(benchmark::State& state, int tables, int rows, bool readRow) {
  Corpus corpus(tables, rows);
  Session session(corpus);
  auto& tableSet = korvo::GlobalTable::Instance();
  tableSet.initGameTable();
  // Random (table, row) pairs, drawn beforehand so the loop measures the lookup only.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pickTable(0, tables - 1);
  std::uniform_int_distribution<int> pickRow(0, rows - 1);
  constexpr size_t kPairs = 1 << 16;
  // Ids are copied in (short strings stay inline), so the loop reads its input in sequence.
  std::vector<std::pair<const std::string*, std::string>> pairs;
  pairs.reserve(kPairs);
  for (size_t i = 0; i < kPairs; ++i) {
    const int t = pickTable(rng);
    pairs.emplace_back(&corpus.names[static_cast<size_t>(t)],
                       corpus.ids[static_cast<size_t>(t)][static_cast<size_t>(pickRow(rng))]);
  }
  for (const auto& [table, id] : pairs) {
    if (tableSet.GetTableData(*table, id)["id"].Text() != id) {
      state.SkipWithError("a row was not found");
      return;
    }
  }
  size_t i = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    const auto& [table, id] = pairs[i++ & (kPairs - 1)];
    json::Node row = tableSet.GetTableData(*table, id);
    if (readRow) sum += row.ValueAt(0).AsInt64();
    benchmark::DoNotOptimize(row);
  }
  benchmark::DoNotOptimize(sum);
}

BENCHMARK_CAPTURE(TableLoad, 50MB, 50, 3700)
    ->Name("TableLoad/50MB")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TableLoad, 200MB, 200, 3700)
    ->Name("TableLoad/200MB")
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RowLookup, 50MB, 50, 3700, false)->Name("RowLookup/50MB");
BENCHMARK_CAPTURE(RowLookup, 50MB_read, 50, 3700, true)->Name("RowLookupAndRead/50MB");
BENCHMARK_CAPTURE(RowLookup, 200MB, 200, 3700, false)->Name("RowLookup/200MB");
BENCHMARK_CAPTURE(RowLookup, 200MB_read, 200, 3700, true)->Name("RowLookupAndRead/200MB");
BENCHMARK_CAPTURE(TableLoad, smoke, 2, 200)->Name("TableLoad/smoke")->UseManualTime();
BENCHMARK_CAPTURE(RowLookup, smoke, 2, 200, true)->Name("RowLookup/smoke");

}  // namespace

BENCHMARK_MAIN();
