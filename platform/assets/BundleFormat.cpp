#include "platform/assets/BundleFormat.h"

#include <cstring>
#include <set>

#include "platform/assets/Manifest.h"

namespace assets {

namespace {

constexpr char kMagic[4] = {'K', 'V', 'B', '1'};
constexpr uint64_t kHeaderSize = 16;
// An index larger than this is not a bundle we wrote.
constexpr uint32_t kMaxEntries = 1u << 20;
// The bytes of an index entry around its location (length, kind, offset, size): the least one
// takes, and with the longest location the most.
constexpr uint64_t kEntryFixedSize = 2 + 1 + 8 + 8;
constexpr uint64_t kEntryMaxSize = kEntryFixedSize + UINT16_MAX;

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Reads up to 8 little-endian bytes; the caller must have checked that they exist.
uint64_t GetLe(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

void BundleWriter::Add(std::string location, AssetKind kind, std::vector<uint8_t> bytes) {
  items_.push_back({std::move(location), kind, std::move(bytes)});
}

std::vector<uint8_t> BundleWriter::Build() const {
  std::vector<uint8_t> index;
  // Offsets count from the payload start, so the index can be built before its own size is known.
  // Payloads of 5 and 7 bytes get offsets 0 and 5.
  uint64_t offset = 0;
  for (const Item& item : items_) {
    PutU16(index, static_cast<uint16_t>(item.location.size()));
    index.insert(index.end(), item.location.begin(), item.location.end());
    index.push_back(static_cast<uint8_t>(item.kind));
    PutU64(index, offset);
    PutU64(index, item.bytes.size());
    offset += item.bytes.size();
  }
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  PutU32(out, static_cast<uint32_t>(items_.size()));
  // One entry named "a.txt" takes 2 + 5 + 1 + 8 + 8 = 24 index bytes, so its payload starts at 16
  // + 24 = 40.
  PutU64(out, kHeaderSize + index.size());
  out.insert(out.end(), index.begin(), index.end());
  for (const Item& item : items_) out.insert(out.end(), item.bytes.begin(), item.bytes.end());
  return out;
}

engine::Result<std::unique_ptr<BundleReader>> BundleReader::Open(
    std::unique_ptr<ReadStream> stream) {
  auto fail = [](const std::string& e) { return engine::Fail("Invalid bundle : " + e); };
  if (!stream) return fail("no stream");
  uint64_t length = stream->Length();
  uint8_t header[kHeaderSize];
  if (!stream->Seek(0)) return fail("cannot read header");
  if (auto read = stream->ReadExact(header, kHeaderSize); !read)
    return fail("cannot read header : " + read.error());
  if (std::memcmp(header, kMagic, 4) != 0) return fail("bad magic");
  auto count = static_cast<uint32_t>(GetLe(header + 4, 4));
  uint64_t payloadStart = GetLe(header + 8, 8);
  if (count > kMaxEntries || payloadStart < kHeaderSize || payloadStart > length)
    return fail("bad header");
  // The header's count and index size must agree before either sizes memory: a damaged header
  // must not make the reader reserve for entries, or read an index, that the file cannot hold.
  const uint64_t indexSize = payloadStart - kHeaderSize;
  if (count > indexSize / kEntryFixedSize)
    return fail("an index of " + std::to_string(indexSize) + " bytes cannot hold " +
                std::to_string(count) + " entries");
  if (indexSize > count * kEntryMaxSize)
    return fail("an index of " + std::to_string(indexSize) + " bytes is larger than " +
                std::to_string(count) + " entries can be");
  std::vector<uint8_t> index(static_cast<size_t>(indexSize));
  if (auto read = stream->ReadExact(index.data(), index.size()); !read) return fail(read.error());

  auto reader = std::unique_ptr<BundleReader>(new BundleReader());
  reader->entries_.reserve(count);
  uint64_t payloadSize = length - payloadStart;
  size_t at = 0;
  std::set<std::string> locations;
  for (uint32_t i = 0; i < count; ++i) {
    if (index.size() - at < 2) return fail("truncated index");
    auto len = static_cast<size_t>(GetLe(&index[at], 2));
    at += 2;
    if (index.size() - at < len + 17) return fail("truncated index");
    BundleEntry e;
    e.location.assign(reinterpret_cast<const char*>(&index[at]), len);
    at += len;
    uint8_t kind = index[at++];
    if (kind > static_cast<uint8_t>(AssetKind::Font)) return fail("bad asset kind");
    e.kind = static_cast<AssetKind>(kind);
    e.offset = GetLe(&index[at], 8);
    e.size = GetLe(&index[at + 8], 8);
    at += 16;
    if (e.offset > payloadSize || e.size > payloadSize - e.offset)
      return fail("entry outside the file : " + e.location);
    // Locations name assets (and, for raw files, files): each must be a safe relative path and
    // name one entry. Payload ranges may overlap: each entry is read by its own range only, so a
    // writer may share bytes between entries.
    if (!IsSafeLocation(e.location)) return fail("unsafe location : " + e.location);
    if (!locations.insert(e.location).second) return fail("duplicate location : " + e.location);
    reader->entries_.push_back(std::move(e));
  }
  reader->stream_ = std::move(stream);
  reader->payloadStart_ = payloadStart;
  return reader;
}

// The pointer stays valid for the life of the reader, since the entries do not change after Open.
// Null means the location is not in the bundle.
const BundleEntry* BundleReader::Find(std::string_view location) const {
  for (const BundleEntry& e : entries_)
    if (e.location == location) return &e;
  return nullptr;
}

engine::Result<void> BundleReader::ReadEntry(const BundleEntry& entry, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(entry.size));
  if (!stream_->Seek(payloadStart_ + entry.offset))
    return engine::Fail("Cannot seek in bundle to " + entry.location);
  return stream_->ReadExact(out.data(), out.size());
}

}  // namespace assets
