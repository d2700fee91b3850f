#pragma once
// Bundle file format (all integers little-endian):
//
//   offset 0   char[4]  magic "KVB1"
//          4   uint32   entry count N
//          8   uint64   payload start P (offset of the first payload byte)
//         16   N index entries:
//                uint16  location length L, then L bytes of UTF-8 location
//                uint8   AssetKind
//                uint64  payload offset (relative to P)
//                uint64  payload size
//          P   payloads, back to back in index order
//
// Readers refuse a header whose count the index cannot hold (19 bytes an entry at least) or whose
// index is larger than that many entries can be, before they size anything by either; and an
// index whose locations are empty, unsafe ("../x", "/x") or repeated.
// Offsets are relative to the bundle content. An Offset32 bundle file has 32 bytes of padding in
// front of that content; a Stream bundle file is the content scrambled as a whole, so readers
// always go through a ReadStream that undoes the load method first.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/AssetTypes.h"
#include "platform/assets/ReadStream.h"

namespace assets {

struct BundleEntry {
  std::string location;
  AssetKind kind = AssetKind::Text;
  uint64_t offset = 0;
  uint64_t size = 0;
};

class BundleWriter {
 public:
  void Add(std::string location, AssetKind kind, std::vector<uint8_t> bytes);
  std::vector<uint8_t> Build() const;

 private:
  struct Item {
    std::string location;
    AssetKind kind;
    std::vector<uint8_t> bytes;
  };
  std::vector<Item> items_;
};

// An open bundle: the index, read once, and the stream its payloads are read from.
class BundleReader {
 public:
  static engine::Result<std::unique_ptr<BundleReader>> Open(std::unique_ptr<ReadStream> stream);
  const std::vector<BundleEntry>& Entries() const { return entries_; }
  const BundleEntry* Find(std::string_view location) const;
  engine::Result<void> ReadEntry(const BundleEntry& entry, std::vector<uint8_t>& out);

 private:
  std::unique_ptr<ReadStream> stream_;
  uint64_t payloadStart_ = 0;
  std::vector<BundleEntry> entries_;
};

// Padding in front of the content of an Offset32 bundle.
inline constexpr uint64_t kBundleFileOffset = 32;

}  // namespace assets
