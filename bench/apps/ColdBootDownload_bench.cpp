// The download phase of a cold boot against curl fetching the same files, both from nginx on
// loopback, in the same run.
//
// Boot: the package "Main" in hosted mode with the boot's own adapters and an empty cache; the
// version request, the manifest update and then the downloader (10 files at a time, 3 retries)
// exactly as the package updater drives them, advanced by the engine's frame step as korvo-boot
// runs it while it boots (frames back to back, a millisecond's pause after each). Timed: from
// BeginDownload until the downloader has completed (every file verified against its MD5 and
// renamed into the cache). Counter "durable_s" also covers the cache commit that follows (one
// file-system flush, the verification record, the saved version), which curl does not do.
// Baseline: `curl --parallel --parallel-max 10` fetching every file of the manifest into a folder.
//
// Content: about 200 MB in 2,000 raw files of 50 to 150 KB, generated deterministically into a
// temp folder at bench time and packed with the package builder.
// Goal: the boot's download phase within 1.3x curl's time (counter "ratio_vs_curl" <= 1.3).
// The "/smoke" variant (20 files of 10 KB) only checks that the whole path works.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/HostedOperations.h"
#include "platform/assets/Package.h"
#include "platform/engine/Application.h"
#include "platform/engine/Context.h"
#include "platform/engine/Engine.h"
#include "startup/PackageAdapters.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FindExecutable.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-pack/Packer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// `count` files: `minSize` plus a deterministic share of `spread` bytes each, incompressible.
bool WriteContent(const fs::path& root, int count, size_t minSize, size_t spread) {
  testsupport::WriteFile(root / "korvo-pack.json",
                         R"({"Rules": [{"Match": "Assets/**", "Raw": true}]})");
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const size_t size = minSize + (spread ? SplitMix(i) % spread : 0);
    bytes.resize(size);
    uint64_t x = SplitMix(1000 + i);
    for (size_t at = 0; at < size; at += 8) {
      x = SplitMix(x);
      for (size_t b = 0; b < 8 && at + b < size; ++b)
        bytes[at + b] = static_cast<char>(x >> (8 * b));
    }
    const std::string dir = "Assets/HotUpdateResources/Data/" + std::to_string(i % 20);
    std::ofstream out;
    fs::create_directories(root / dir);
    out.open(root / dir / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return true;
}

// Engine frames until `done`, as the boot program runs them before the login scene.
template <class Done>
bool RunFrames(Done done, std::chrono::seconds limit) {
  const auto frame = std::chrono::milliseconds(1);
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    const auto start = Clock::now();
    engine::Engine::Step(1.0f / 60.0f);
    std::this_thread::sleep_until(start + frame);
  }
  return true;
}

struct BootDownload {
  bool ok = false;
  std::string error;
  double seconds = 0;
  double durableSeconds = 0;
  int64_t bytes = 0;
};

BootDownload ColdBootDownload(const std::string& cdnUrl, const fs::path& builtin,
                              const fs::path& cacheRoot) {
  BootDownload r;
  std::error_code ec;
  fs::remove_all(cacheRoot, ec);
  assets::AssetSystem::Initialize();
  assets::Package* package = assets::AssetSystem::CreatePackage("Main");
  assets::AssetSystem::SetDefaultPackage(package);
  assets::HostedParameters p;
  p.buildinRoot = builtin / "BuildinFiles";
  p.cacheRoot = cacheRoot;
  p.decryptionServices = std::make_shared<korvo::GameDecryptionServices>();
  p.buildinQueryServices = std::make_shared<korvo::GameQueryServices>();
  p.deliveryQueryServices = std::make_shared<korvo::DefaultDeliveryQueryServices>();
  p.remoteServices = std::make_shared<korvo::RemoteServices>(cdnUrl, cdnUrl);
  const auto limit = std::chrono::seconds(600);
  auto fail = [&](const std::string& what) {
    r.error = what;
    assets::AssetSystem::Destroy();
    return r;
  };

  auto init = package->InitializeAsync(p);
  if (!RunFrames([&] { return init->IsDone(); }, limit) ||
      package->InitializeStatus() != assets::OperationStatus::Succeed)
    return fail("initialisation: " + init->Error());
  auto version = package->RequestPackageVersionAsync(true, 60);
  if (!RunFrames([&] { return version->IsDone(); }, limit) ||
      version->Status() != assets::OperationStatus::Succeed)
    return fail("version: " + version->Error());
  auto manifest = package->UpdatePackageManifestAsync(version->PackageVersion(), true, 30);
  if (!RunFrames([&] { return manifest->IsDone(); }, limit) ||
      manifest->Status() != assets::OperationStatus::Succeed)
    return fail("manifest: " + manifest->Error());

  auto downloader = package->CreateResourceDownloader(10, 3);
  float progress = 0;
  downloader->OnDownloadProgress = [&](int, int, int64_t total, int64_t current) {
    progress = static_cast<float>(current) / static_cast<float>(total);
  };
  std::string fileError;
  downloader->OnDownloadError = [&](std::string file, std::string error) {
    fileError = file + ": " + error;
  };
  const auto t0 = Clock::now();
  downloader->BeginDownload();
  const bool ended = RunFrames([&] { return downloader->IsDone(); }, limit);
  const auto t1 = Clock::now();
  benchmark::DoNotOptimize(progress);
  if (!ended || downloader->Status() != assets::OperationStatus::Succeed)
    return fail("download: " + downloader->Error() + " " + fileError);
  const std::string saved = version->PackageVersion();
  if (!RunFrames([&] { return package->SavedPackageVersion() == saved; }, limit))
    return fail("the version was not saved after the download");
  const auto t2 = Clock::now();
  r.seconds = Seconds(t0, t1);
  r.durableSeconds = Seconds(t0, t2);
  r.bytes = downloader->TotalDownloadBytes();
  r.ok = true;
  assets::AssetSystem::Destroy();
  return r;
}

// curl fetching every file of the manifest into `folder`; seconds, or -1 on failure.
double CurlDownload(const assets::Manifest& manifest, const std::string& cdnUrl,
                    const fs::path& folder, const fs::path& work, std::string* error) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  const fs::path config = work / "curl.cfg";
  {
    std::ofstream out(config);
    for (const auto& b : manifest.bundles)
      out << "url = \"" << cdnUrl << "/" << b.fileName << "\"\noutput = \""
          << (folder / b.fileName).string() << "\"\n";
  }
  testsupport::ChildOptions o;
  o.argv = {"curl",         "--parallel", "--parallel-max", "10",           "--silent",
            "--show-error", "--fail",     "--config",       config.string()};
  o.stderrFile = work / "curl.err";
  testsupport::ChildProcess curl;
  const auto t0 = Clock::now();
  if (!curl.Spawn(o, error)) return -1;
  if (!curl.Wait(std::chrono::seconds(600))) {
    *error = "curl did not end";
    return -1;
  }
  const auto t1 = Clock::now();
  if (!curl.Exited() || curl.ExitCode() != 0) {
    *error = "curl failed: " + curl.Stderr();
    return -1;
  }
  return Seconds(t0, t1);
}

void ColdBootDownloadVsCurl(benchmark::State& state, int files, size_t minSize, size_t spread) {
  if (!testsupport::NginxServer::Executable() || !testsupport::FindExecutable("curl")) {
    state.SkipWithError("nginx or curl is not installed (scripts/install-deps.sh)");
    return;
  }
  testsupport::TempDir work("korvo-bench-coldboot");
  const fs::path content = work / "content";
  const fs::path cdn = work / "cdn";
  const fs::path builtin = work / "builtin";
  if (!WriteContent(content, files, minSize, spread)) {
    state.SkipWithError("cannot write the content");
    return;
  }
  korvo::pack::PackOptions po;
  po.contentRoot = content;
  po.outDir = cdn;
  po.packageVersion = "1.0.0";
  korvo::pack::PackResult packed = korvo::pack::BuildPackage(po);
  if (!packed.ok) {
    state.SkipWithError(("packing: " + packed.error).c_str());
    return;
  }
  fs::remove_all(content);
  testsupport::WriteFile(builtin / "Resources/BuildinFileManifest.json", R"({"BuildinFiles": []})");
  engine::Context context;  // the run's engine, gone with the function
  engine::Application::SetStreamingAssetsPath(builtin);
  engine::Application::SetPersistentDataPath(work / "data");

  testsupport::NginxOptions no;
  no.root = cdn;
  no.urlPrefix = "/cdn";
  no.accessLog = false;
  testsupport::NginxServer nginx(no);
  std::string error;
  if (!nginx.Start(&error)) {
    state.SkipWithError(("nginx: " + error).c_str());
    return;
  }

  double bootTotal = 0, curlTotal = 0, durableTotal = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const double curlSeconds =
        CurlDownload(packed.manifest, nginx.Url(), work / "curl-out", work.Path(), &error);
    if (curlSeconds < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    fs::remove_all(work / "curl-out");
    BootDownload boot = ColdBootDownload(nginx.Url(), builtin, work / "data/AssetCache");
    if (!boot.ok) {
      state.SkipWithError(boot.error.c_str());
      return;
    }
    curlTotal += curlSeconds;
    bootTotal += boot.seconds;
    durableTotal += boot.durableSeconds;
    bytes += boot.bytes;
    state.SetIterationTime(boot.seconds);
  }
  state.SetBytesProcessed(bytes);
  state.counters["files"] = static_cast<double>(packed.manifest.bundles.size());
  state.counters["curl_s"] = curlTotal / static_cast<double>(state.iterations());
  state.counters["boot_s"] = bootTotal / static_cast<double>(state.iterations());
  state.counters["durable_s"] = durableTotal / static_cast<double>(state.iterations());
  state.counters["ratio_vs_curl"] = curlTotal > 0 ? bootTotal / curlTotal : 0;
}

BENCHMARK_CAPTURE(ColdBootDownloadVsCurl, full, 2000, 51200, 102400)
    ->Name("ColdBootDownloadVsCurl/200MB")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdBootDownloadVsCurl, smoke, 20, 10240, 0)
    ->Name("ColdBootDownloadVsCurl/smoke")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
