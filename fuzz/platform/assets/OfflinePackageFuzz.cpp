// A built-in (offline) package made of hostile files. The input is split at each FF FF pair:
//   version text FF FF manifest text FF FF bytes of bundle 1 FF FF bytes of bundle 2 ...
// A manifest that does not parse is written as given (initialisation must refuse it); one that
// parses gets each bundle's size and hash set to the bytes given for it, so the package opens
// the bundles and decodes every asset they name.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/Manifest.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"

namespace {

namespace fs = std::filesystem;

class PlainDecryption : public assets::IDecryptionServices {
 public:
  uint64_t LoadFromFileOffset(const assets::DecryptFileInfo&) override { return 32; }
  std::vector<uint8_t> LoadFromMemory(const assets::DecryptFileInfo&) override {
    throw std::runtime_error("not built for memory loads");
  }
  std::unique_ptr<assets::ReadStream> LoadFromStream(const assets::DecryptFileInfo& i) override {
    auto opened = assets::FileReadStream::Open(i.FilePath);
    if (!opened) throw std::runtime_error("cannot open " + i.FilePath);
    return std::move(opened).value();
  }
  uint32_t GetManagedReadBufferSize() override { return 256; }
};

std::vector<std::string_view> Split(std::string_view in) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = in.find("\xFF\xFF", start);
    if (at == std::string_view::npos) break;
    parts.push_back(in.substr(start, at - start));
    start = at + 2;
  }
  parts.push_back(in.substr(start));
  return parts;
}

void Write(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void RemoveRoot();

// The package folder of this process, removed again when the process ends (registered after
// the path exists, so it runs before the path is destroyed).
const fs::path& Root() {
  static const fs::path root =
      fs::temp_directory_path() / ("korvo-fuzz-offline-" + std::to_string(::getpid()));
  static const bool cleanup = (std::atexit(RemoveRoot), true);
  (void)cleanup;
  return root;
}

void RemoveRoot() {
  std::error_code ec;
  fs::remove_all(Root(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Context context;  // a fresh engine per input
  engine::Console::SetStderrEnabled(false);
  const std::string name = "Main";
  std::vector<std::string_view> parts =
      Split(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string_view version = parts[0];
  std::string_view manifestText = parts.size() > 1 ? parts[1] : std::string_view();

  std::error_code ec;
  fs::remove_all(Root(), ec);
  fs::path folder = Root() / name;
  fs::create_directories(folder, ec);
  if (ec) return 0;

  std::string versionText(version);
  std::string text(manifestText);
  auto parsed = assets::Manifest::Parse(text);
  if (parsed) {
    assets::Manifest& m = parsed.value();
    versionText = m.packageVersion;
    m.packageName = name;
    for (size_t i = 0; i < m.bundles.size(); ++i) {
      assets::BundleInfo& b = m.bundles[i];
      std::string_view file = i + 2 < parts.size() ? parts[i + 2] : std::string_view();
      b.fileSize = file.size();
      b.fileHash = assets::Md5Hex(Bytes(file));
      Write(folder / b.fileName, file);
    }
    if (!m.Validate()) return 0;
    text = m.ToJson();
  }
  if (!assets::IsSafeFileName(versionText) || !assets::FitsManifestFileNames(name, versionText)) {
    versionText = "1";
  }
  Write(folder / assets::VersionFileName(name), versionText);
  Write(folder / assets::ManifestFileName(name, versionText), text);
  Write(folder / assets::ManifestHashFileName(name, versionText), assets::Md5Hex(Bytes(text)));

  assets::AssetSystem::Destroy();
  assets::Package* package = assets::AssetSystem::CreatePackage(name);
  auto init = package->InitializeAsync(
      assets::OfflineParameters{Root(), std::make_shared<PlainDecryption>()});
  init->WaitForAsyncComplete();
  if (init->Status() != assets::OperationStatus::Succeed) {
    assets::AssetSystem::Destroy();
    return 0;
  }
  if (!parsed) std::abort();  // accepted a manifest that does not parse
  for (const assets::BundleInfo& b : parsed.value().bundles) {
    for (const assets::AssetInfo& a : b.assets) {
      if (b.isRawFile) {
        auto handle = package->LoadRawFileSync(a.location);
      } else {
        auto handle = package->LoadAssetSync(a.location);
      }
    }
  }
  package->UnloadUnusedAssets();
  assets::AssetSystem::Destroy();
  return 0;
}
