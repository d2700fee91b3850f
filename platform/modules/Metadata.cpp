/*
 * Checks supplementary metadata images and keeps a process-wide list of the accepted ones,
 * searched by module name. RegisterMetadata parses the header text and then either appends a
 * record or compares the image with the one stored under that name. Lookups walk the same list and
 * hand out copies, so a caller's result is unaffected by later registrations. The list has no
 * lock, so calls must stay on one thread.
 */
#include "platform/modules/Metadata.h"

#include <algorithm>
#include <functional>

namespace modules {

namespace {

constexpr std::string_view kMagic = "KORVOMETA ";
constexpr size_t kMaxName = 255;
constexpr int32_t kVersion = 1;

struct Entry {
  MetadataRecord record;
  std::vector<uint8_t> image;  // what was registered, to tell a repeat from a conflict
};

// Process-wide, like the module images the records describe.
std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

bool NameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

struct Header {
  int32_t version = 0;
  std::string name;
  size_t payloadOffset = 0;
};

// Works by offsets into the text. For "KORVOMETA 1 Core\nabc" the magic fills 0..9, the digit is
// at 10, the name starts at 12, the newline is at 16 and payloadOffset becomes 17. `out` is
// written only on success.
MetadataResult ParseHeader(std::string_view text, Header& out) {
  if (!text.starts_with(kMagic)) return MetadataResult::BadImageFormat;
  size_t pos = kMagic.size();
  size_t digitsEnd = pos;
  // The scan accepts up to ten digits so that a tenth is noticed and refused below. Nine digits
  // give at most 999999999, which fits int32_t without overflow.
  while (digitsEnd < text.size() && digitsEnd - pos < 10 && text[digitsEnd] >= '0' &&
         text[digitsEnd] <= '9')
    ++digitsEnd;
  if (digitsEnd == pos || digitsEnd - pos > 9 || digitsEnd >= text.size() || text[digitsEnd] != ' ')
    return MetadataResult::BadImageFormat;
  int32_t version = 0;
  for (size_t i = pos; i < digitsEnd; ++i) version = version * 10 + (text[i] - '0');

  size_t nameStart = digitsEnd + 1;
  size_t newline = text.find('\n', nameStart);
  if (newline == std::string_view::npos) return MetadataResult::BadImageFormat;
  std::string_view name = text.substr(nameStart, newline - nameStart);
  if (name.empty() || name.size() > kMaxName || !std::all_of(name.begin(), name.end(), NameChar))
    return MetadataResult::BadImageFormat;
  // Tested after the name, so a malformed header reports BadImageFormat whatever its version.
  if (version != kVersion) return MetadataResult::UnsupportedVersion;
  out.version = version;
  out.name = std::string(name);
  out.payloadOffset = newline + 1;
  return MetadataResult::OK;
}

}  // namespace

const char* MetadataModeName(MetadataMode mode) {
  switch (mode) {
    case MetadataMode::Consistent:
      return "Consistent";
    case MetadataMode::SuperSet:
      return "SuperSet";
  }
  // Reached when an integer outside the enumerators was cast to the enum.
  return "Unknown";
}

const char* MetadataResultName(MetadataResult result) {
  switch (result) {
    case MetadataResult::OK:
      return "OK";
    case MetadataResult::BadImageFormat:
      return "BadImageFormat";
    case MetadataResult::UnsupportedVersion:
      return "UnsupportedVersion";
    case MetadataResult::InvalidMode:
      return "InvalidMode";
    case MetadataResult::AlreadyRegistered:
      return "AlreadyRegistered";
  }
  return "Unknown";
}

MetadataResult RegisterMetadata(std::span<const uint8_t> image, MetadataMode mode) {
  // The enum can carry any int32_t value, so the mode is checked before the image is looked at.
  if (mode != MetadataMode::Consistent && mode != MetadataMode::SuperSet)
    return MetadataResult::InvalidMode;
  std::string_view text(reinterpret_cast<const char*>(image.data()), image.size());
  Header header;
  if (MetadataResult r = ParseHeader(text, header); r != MetadataResult::OK) return r;

  auto& entries = Entries();
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const Entry& e) { return e.record.moduleName == header.name; });
  if (it != entries.end()) {
    // The whole image counts, payload included; the four-iterator form also treats different
    // lengths as unequal.
    if (!std::equal(it->image.begin(), it->image.end(), image.begin(), image.end()))
      return MetadataResult::AlreadyRegistered;
    it->record.mode = mode;
    return MetadataResult::OK;
  }
  Entry e;
  e.record.moduleName = header.name;
  e.record.version = header.version;
  e.record.mode = mode;
  e.record.payloadSize = image.size() - header.payloadOffset;
  // A full copy is kept, so the caller may free its buffer after the call.
  e.image.assign(image.begin(), image.end());
  entries.push_back(std::move(e));
  return MetadataResult::OK;
}

std::optional<MetadataRecord> FindMetadata(std::string_view moduleName) {
  for (const Entry& e : Entries())
    if (e.record.moduleName == moduleName) return e.record;
  return std::nullopt;
}

std::vector<std::string> RegisteredMetadataNames() {
  std::vector<std::string> out;
  for (const Entry& e : Entries()) out.push_back(e.record.moduleName);
  return out;
}

// `version` is written as given: 2 yields an image that RegisterMetadata answers with
// UnsupportedVersion.
std::vector<uint8_t> BuildMetadataImage(std::string_view moduleName, std::string_view payload,
                                        int32_t version) {
  std::string text(kMagic);
  text += std::to_string(version);
  text += ' ';
  text += moduleName;
  text += '\n';
  text += payload;
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace modules
