#include "apps/korvo-boot/SamplePackage.h"

#include <fstream>
#include <system_error>
#include <vector>

namespace korvo::bootapp {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxExtraBytes = 1ull << 30;
constexpr const char* kPaddingLocation = "Assets/HotUpdateResources/Other/sample-padding.bytes";

// Bytes that do not compress to nothing, so the download is as large as it says.
bool WritePadding(const fs::path& file, uint64_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::vector<char> chunk(64 * 1024);
  // A fixed xorshift seed makes the bytes the same on every run. It must not be zero, since the
  // shifts and xors would then give zero for ever.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (uint64_t written = 0; out && written < size;) {
    for (char& c : chunk) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      c = static_cast<char>(state);
    }
    // The last chunk is cut to what is left: a size of 70000 writes 65536 and then 4464 bytes, and
    // a size of 0 leaves an empty file.
    const uint64_t n = std::min<uint64_t>(chunk.size(), size - written);
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    written += n;
  }
  return static_cast<bool>(out);
}

// "A=B|C=D" -> pairs (the module list the build passes in).
std::vector<std::pair<std::string, std::string>> SplitModules(const std::string& list) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('|', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    const size_t eq = item.find('=');
    // Splits at the first '=', so a path may hold further ones; an item without any is dropped.
    if (eq != std::string::npos) out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    at = end + 1;
  }
  return out;
}

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('|', at);
    if (end == std::string::npos) end = list.size();
    if (end > at) out.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

std::optional<uint64_t> ParseByteSize(const std::string& text) {
  if (text.empty()) return std::nullopt;
  uint64_t unit = 1;
  std::string digits = text;
  if (digits.back() == 'K' || digits.back() == 'k') unit = 1024;
  if (digits.back() == 'M' || digits.back() == 'm') unit = 1024 * 1024;
  if (unit != 1) digits.pop_back();
  // Ten digits are enough for 1 GiB in plain bytes and cannot overflow the 64-bit value below. A
  // lone "K" has become empty by now and is refused.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Dividing the limit keeps the product from overflowing: for "4M" the limit is 1024, so 4 passes
  // and gives 4194304, while "1025M" is refused.
  if (value > kMaxExtraBytes / unit) return std::nullopt;
  return value * unit;
}

std::optional<fs::path> BuildSampleWith(std::vector<pack::ExtraInput> extra, const fs::path& work,
                                        const std::optional<fs::path>& signKey, std::string* error,
                                        const std::optional<fs::path>& rules) {
  pack::PackOptions options;
  options.rulesFile = rules;
  options.contentRoot = KORVO_BOOT_CONTENT_SOURCE_DIR;
  options.outDir = work / "cdn";
  options.versionFromContent = KORVO_BOOT_APP_VERSION;
  for (const auto& [name, path] : SplitModules(KORVO_BOOT_MODULE_FILES))
    options.extraInputs.push_back(pack::ModuleInput(name, path));
  for (const std::string& image : SplitList(KORVO_BOOT_METADATA_FILES))
    options.extraInputs.push_back(
        pack::RawInput(pack::kModuleFolder + fs::path(image).filename().string(), image));
  for (pack::ExtraInput& input : extra) options.extraInputs.push_back(std::move(input));
  options.signKey = signKey;

  std::error_code ec;
  fs::remove_all(options.outDir, ec);
  pack::PackResult r = pack::BuildPackage(options);
  if (!r.ok) {
    *error = "cannot build the sample package: " + r.error;
    return std::nullopt;
  }
  return options.outDir;
}

std::optional<fs::path> BuildPaddedSample(uint64_t extraBytes, const fs::path& work,
                                          const std::optional<fs::path>& signKey,
                                          std::string* error) {
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work, ec);
  if (ec) {
    *error = "cannot create " + work.string() + ": " + ec.message();
    return std::nullopt;
  }
  const fs::path padding = work / "sample-padding.bytes";
  if (!WritePadding(padding, extraBytes)) {
    *error = "cannot write " + padding.string();
    return std::nullopt;
  }
  std::vector<pack::ExtraInput> extra;
  extra.push_back(pack::RawInput(kPaddingLocation, padding));
  return BuildSampleWith(std::move(extra), work, signKey, error);
}

}  // namespace korvo::bootapp
