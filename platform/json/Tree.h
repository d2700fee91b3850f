#pragma once
// A compact, immutable JSON document for large read-mostly texts (the configuration tables):
// one flat array of 16-byte items, the children of each container side by side, strings in one
// character buffer and member names interned once per document. Objects keep their document
// order; objects with many members also get a hash index, so a member lookup costs the same
// whatever the object's size. Parsing builds all of it in one pass.
//
// Reached through json::Node (ParseTree gives a Node over a tree); Tree itself is the storage.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Parse.h"

namespace json {

// Same contract as Parse (statuses, depth limit, last duplicate member wins at the first one's
// place), with a Node over a Tree as the root.
ParseResult ParseTree(std::string_view text);

class Tree {
 public:
  enum class Kind : uint8_t { Null, False, True, Int, Uint, Float, String, Array, Object };

  struct Span {
    uint32_t a;  // string: offset in the characters; container: index of the first child
    uint32_t b;  // string: length; container: number of children
  };
  struct Item {
    uint32_t key = 0;  // member name id when the item is an object member
    Kind kind = Kind::Null;
    union {
      int64_t i;
      uint64_t u;
      double d;
      Span p;
    };
    Item() : u(0) {}
  };

  // Objects with more members than this carry a hash index.
  static constexpr uint32_t kIndexedMembers = 24;
  static constexpr uint32_t kNoKey = UINT32_MAX;

  const Item& at(uint32_t index) const { return items_[index]; }
  std::string_view StringOf(const Item& item) const { return {chars_.data() + item.p.a, item.p.b}; }
  std::string_view KeyText(uint32_t keyId) const;
  // The id of a member name used anywhere in the document, or kNoKey.
  uint32_t FindKey(std::string_view name) const;
  // Index of the member of the object at `object` named `name`, or kNoKey.
  uint32_t FindMember(uint32_t object, std::string_view name) const;

  // Bytes held by the tree (capacity of its buffers).
  size_t MemoryBytes() const;

 private:
  friend class TreeParser;

  std::vector<Item> items_;  // items_[0] is the root
  std::string chars_;
  struct KeyEntry {
    uint32_t offset;
    uint32_t length;
    uint32_t hash;
  };
  std::vector<KeyEntry> keys_;
  std::vector<uint32_t> keySlots_;  // id + 1, 0 = empty; size is a power of two
  // Hash indexes of large objects: the item before an indexed object's first child holds the
  // index's offset (p.a) and mask (p.b) here. A slot carries the name's hash and, for short
  // names, the name itself, so a lookup usually touches one slot and nothing else.
  struct MemberSlot {
    uint32_t hash;
    uint32_t member;  // position + 1; 0 = empty
    uint8_t length;   // the name's length when it is inline, else kLongName
    char name[7];
  };
  static constexpr uint8_t kLongName = 0xFF;
  std::vector<MemberSlot> memberSlots_;
};

}  // namespace json
