// The whole korvo-boot program against curl, both from nginx on loopback, in the same run.
//
// Package: the sample package (content, logic modules, metadata images) plus 2,000 raw files of
// 100 KiB, signed with the sample key, served by nginx with a static version record beside it.
// Boot: the real korvo-boot process, timed from spawn to exit; it ends once the login scene runs
// (after the version request, the signed manifest update, the download of every file into an
// empty data folder, the cache commit and the login scene's load). The built-in folder holds the
// boot's resources but no built-in files, so everything comes from the CDN.
// Baseline: `curl --parallel --parallel-max 10` fetching every file of the CDN folder into an
// empty folder, timed from spawn to exit.
// Both are checked: every package file present with its size and MD5.
// Goal: cold boot within 1.5x curl (counter "ratio_vs_curl", the median of the runs' ratios).
// Counter "warm_s": a second boot on the full cache (no download), the program's fixed cost.
// The "/smoke" variant (20 files of 10 KiB) only checks that the whole path works.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "apps/korvo-boot/BootOptions.h"
#include "apps/korvo-boot/SamplePackage.h"
#include "platform/assets/FileUtil.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FindExecutable.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kRecordName = "version.json";

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// `count` incompressible files of `size` bytes under `folder`, as raw package inputs.
std::vector<korvo::pack::ExtraInput> WriteFiles(const fs::path& folder, int count, size_t size) {
  std::vector<korvo::pack::ExtraInput> inputs;
  fs::create_directories(folder);
  std::string bytes(size, '\0');
  for (int i = 0; i < count; ++i) {
    uint64_t x = SplitMix(1000 + i);
    for (size_t at = 0; at < size; at += 8) {
      x = SplitMix(x);
      for (size_t b = 0; b < 8 && at + b < size; ++b)
        bytes[at + b] = static_cast<char>(x >> (8 * b));
    }
    const fs::path file = folder / ("file" + std::to_string(i) + ".bin");
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    inputs.push_back(korvo::pack::RawInput(
        "Assets/HotUpdateResources/Data/" + std::to_string(i % 20) + "/" + file.filename().string(),
        file));
  }
  return inputs;
}

// The package's files (name -> MD5), the version record excluded.
// Empty when the file cannot be read.
std::string FileMd5(const fs::path& file) {
  auto digest = assets::Md5OfFile(file);
  return digest ? digest.value() : "";
}

std::map<std::string, std::string> PackageFiles(const fs::path& cdn) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(cdn)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name != kRecordName) files[name] = FileMd5(e.path());
  }
  return files;
}

// Every package file in `folder` with its bytes; the first fault, else "".
std::string CheckFiles(const std::map<std::string, std::string>& files, const fs::path& cdn,
                       const fs::path& folder, bool bundlesOnly) {
  for (const auto& [name, md5] : files) {
    // The boot keeps the manifest files of the versions it uses, not necessarily all of them.
    if (bundlesOnly && name.rfind("PackageManifest_", 0) == 0) continue;
    std::error_code ec;
    if (fs::file_size(folder / name, ec) != fs::file_size(cdn / name) || ec)
      return name + " is missing or has the wrong size in " + folder.string();
    if (FileMd5(folder / name) != md5) return name + " has the wrong bytes";
  }
  return "";
}

struct Run {
  double seconds = -1;
  std::string error;
};

Run Spawn(std::vector<std::string> argv, const fs::path& work, const std::string& tag) {
  Run r;
  testsupport::ChildOptions o;
  o.argv = std::move(argv);
  o.stdoutFile = work / (tag + ".out");
  o.stderrFile = work / (tag + ".err");
  testsupport::ChildProcess child;
  const auto t0 = Clock::now();
  if (!child.Spawn(o, &r.error)) return r;
  if (!child.Wait(std::chrono::seconds(600))) {
    r.error = tag + " did not end";
    return r;
  }
  const auto t1 = Clock::now();
  if (!child.Exited() || child.ExitCode() != 0) {
    r.error = tag + " failed: " + child.Stdout() + child.Stderr();
    return r;
  }
  r.seconds = std::chrono::duration<double>(t1 - t0).count();
  return r;
}

Run Curl(const std::map<std::string, std::string>& files, const std::string& cdnUrl,
         const fs::path& folder, const fs::path& work) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  const fs::path config = work / "curl.cfg";
  {
    std::ofstream out(config);
    for (const auto& [name, md5] : files)
      out << "url = \"" << cdnUrl << "/" << name << "\"\noutput = \"" << (folder / name).string()
          << "\"\n";
  }
  return Spawn({"curl", "--parallel", "--parallel-max", "10", "--silent", "--show-error", "--fail",
                "--config", config.string()},
               work, "curl");
}

Run Boot(const std::string& recordUrl, const fs::path& builtin, const fs::path& data,
         const fs::path& work, const std::string& tag) {
  return Spawn({KORVO_BOOT_EXE, "--server", recordUrl, "--data", data.string(), "--builtin",
                builtin.string(), "--answer", "ok", "--timeout", "600"},
               work, tag);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void ColdBootVsCurl(benchmark::State& state, int count, size_t size) {
  if (!testsupport::NginxServer::Executable() || !testsupport::FindExecutable("curl")) {
    state.SkipWithError("nginx or curl is not installed (scripts/install-deps.sh)");
    return;
  }
  testsupport::TempDir work("korvo-bench-coldboot-app");
  // The sample's packing rules, the added files each a raw file of its own.
  std::string rules =
      testsupport::ReadFile(fs::path(KORVO_BOOT_CONTENT_SOURCE_DIR) / "korvo-pack.json");
  const size_t list = rules.find('[');
  if (list == std::string::npos) {
    state.SkipWithError("the sample has no packing rules");
    return;
  }
  rules.insert(list + 1, R"({ "Match": "Assets/HotUpdateResources/Data/**", "Raw": true },)");
  testsupport::WriteFile(work / "korvo-pack.json", rules);
  std::string error;
  const auto cdnFolder = korvo::bootapp::BuildSampleWith(
      WriteFiles(work / "files", count, size), work / "package",
      fs::path(KORVO_BOOT_SAMPLE_KEY_DIR) / KORVO_BOOT_PRIVATE_KEY_NAME, &error,
      work / "korvo-pack.json");
  if (!cdnFolder) {
    state.SkipWithError(error.c_str());
    return;
  }
  const fs::path cdn = *cdnFolder;
  fs::remove_all(work / "files");
  const std::map<std::string, std::string> files = PackageFiles(cdn);

  // The boot's resources (the build's, which this program is not beside) without built-in files.
  const fs::path builtin = work / "builtin";
  fs::create_directories(builtin / "Resources");
  for (const auto& e : fs::directory_iterator(fs::path(KORVO_BOOT_BUILTIN_DIR) / "Resources"))
    fs::copy_file(e.path(), builtin / "Resources" / e.path().filename());
  testsupport::WriteFile(builtin / "Resources/BuildinFileManifest.json", R"({"BuildinFiles": []})");

  testsupport::NginxOptions no;
  no.root = cdn;
  no.urlPrefix = "/cdn";
  no.accessLog = false;
  testsupport::NginxServer nginx(no);
  if (!nginx.Start(&error)) {
    state.SkipWithError(("nginx: " + error).c_str());
    return;
  }
  testsupport::WriteFile(cdn / kRecordName, R"({"version": "1.0.0", "apk": ")" + nginx.BaseUrl() +
                                                R"(/apk/none.apk", "cdn": ")" + nginx.Url() +
                                                R"("})");
  const std::string recordUrl = nginx.Url() + "/" + kRecordName;

  std::vector<double> ratios, boots, curls, warms;
  for (auto _ : state) {
    Run curl = Curl(files, nginx.Url(), work / "curl-out", work.Path());
    if (curl.seconds < 0) {
      state.SkipWithError(curl.error.c_str());
      return;
    }
    if (std::string bad = CheckFiles(files, cdn, work / "curl-out", false); !bad.empty()) {
      state.SkipWithError(("curl: " + bad).c_str());
      return;
    }
    fs::remove_all(work / "curl-out");

    const fs::path data = work / "data";
    fs::remove_all(data);
    Run cold = Boot(recordUrl, builtin, data, work.Path(), "boot-cold");
    if (cold.seconds < 0) {
      state.SkipWithError(cold.error.c_str());
      return;
    }
    if (std::string bad = CheckFiles(files, cdn, data / "AssetCache/Main", true); !bad.empty()) {
      state.SkipWithError(
          ("boot: " + bad + "\n" + testsupport::ReadFile(work / "boot-cold.out")).c_str());
      return;
    }
    Run warm = Boot(recordUrl, builtin, data, work.Path(), "boot-warm");
    if (warm.seconds < 0) {
      state.SkipWithError(warm.error.c_str());
      return;
    }
    state.SetIterationTime(cold.seconds);
    ratios.push_back(cold.seconds / curl.seconds);
    boots.push_back(cold.seconds);
    curls.push_back(curl.seconds);
    warms.push_back(warm.seconds);
  }
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["curl_s"] = Median(curls);
  state.counters["boot_s"] = Median(boots);
  state.counters["warm_s"] = Median(warms);
  state.counters["ratio_vs_curl"] = Median(ratios);
}

BENCHMARK_CAPTURE(ColdBootVsCurl, full, 2000, 100 * 1024)
    ->Name("ColdBootVsCurl/2000x100KiB")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdBootVsCurl, smoke, 20, 10 * 1024)
    ->Name("ColdBootVsCurl/smoke")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
