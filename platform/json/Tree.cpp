// The compact JSON tree: lookups, then the one-pass parser.
//   hashing and byte classes      (anonymous namespace)
//   Tree lookups                  KeyText, FindKey, FindMember, MemoryBytes
//   parser: scalars               Literal, Number
//   parser: strings and names     StringBody, ValueString, Intern, Key
//   parser: containers            Close (children placed side by side, duplicates, hash index)
//   parser: driver                Run, ParseTree
#include "platform/json/Tree.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/engine/Utf.h"

namespace json {
namespace {

// Both hash tables, the document's names and the members of large objects, store this value, and
// lookups compute it afresh, so building and searching must share this function. The unsigned
// multiplication wraps modulo 2^32.
uint32_t HashBytes(std::string_view s) {
  // FNV-1a: names are short, and this keeps the hash independent of the standard library.
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// Gives a power of two of at least twice the entries, so that hash & mask picks a slot and at
// least half of the slots stay empty. The probe loops rely on that: they stop at an empty slot. 8
// entries give 16 slots, 9 give 32, 25 give 64.
uint32_t SlotCountFor(size_t entries) {
  uint32_t n = 16;
  while (n < entries * 2) n <<= 1;
  return n;
}

// Byte classes of string contents: 0 plain, 1 quotation mark or backslash, 2 control character
// (not allowed raw), 3 start of a multi-byte UTF-8 sequence (or an invalid byte).
struct ByteClasses {
  uint8_t c[256];
  constexpr ByteClasses() : c() {
    // 0x7F counts as plain, since JSON forbids only the control characters below 0x20 in raw form.
    for (int i = 0; i < 256; ++i) c[i] = i < 0x20 ? 2 : i >= 0x80 ? 3 : 0;
    c[static_cast<unsigned char>('"')] = 1;
    c[static_cast<unsigned char>('\\')] = 1;
  }
};
constexpr ByteClasses kClasses;

}  // namespace

std::string_view Tree::KeyText(uint32_t keyId) const {
  // Also covers kNoKey, the id carried by array elements and the root, which yields an empty name.
  if (keyId >= keys_.size()) return {};
  return {chars_.data() + keys_[keyId].offset, keys_[keyId].length};
}

uint32_t Tree::FindKey(std::string_view name) const {
  // A document without member names has no table, and a mask taken from size 0 would lead the
  // probe outside it.
  if (keySlots_.empty()) return kNoKey;
  const uint32_t hash = HashBytes(name);
  const uint32_t mask = static_cast<uint32_t>(keySlots_.size() - 1);
  // Linear probing: names that collide sit in the following slots, wrapping at the end. An empty
  // slot proves the name is absent, because entries are not removed.
  for (uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = keySlots_[slot];
    if (entry == 0) return kNoKey;
    const KeyEntry& k = keys_[entry - 1];
    if (k.hash == hash && k.length == name.size() &&
        std::memcmp(chars_.data() + k.offset, name.data(), name.size()) == 0) {
      return entry - 1;
    }
  }
}

// The caller must pass the index of an Object item, because p.a and p.b are read here without
// looking at the kind. Large objects are searched through their hash index, small ones by
// comparing name ids.
uint32_t Tree::FindMember(uint32_t object, std::string_view name) const {
  const Item& o = items_[object];
  const uint32_t first = o.p.a;
  const uint32_t count = o.p.b;
  // The count is the one left after duplicates were merged. Close writes a header when the count
  // before merging exceeds the limit, so a count above it here guarantees that items_[first - 1]
  // is a header.
  if (count > kIndexedMembers) {
    const Item& header = items_[first - 1];
    const MemberSlot* slots = memberSlots_.data() + header.p.a;
    const uint32_t mask = header.p.b;
    const uint32_t hash = HashBytes(name);
    for (uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const MemberSlot& s = slots[slot];
      if (s.member == 0) return kNoKey;
      if (s.hash != hash) continue;
      // The slot stores position + 1, so the 1 comes off again: with first = 100 and s.member = 3
      // the member is item 102.
      const uint32_t member = first + s.member - 1;
      if (s.length != kLongName) {
        if (s.length == name.size() && std::memcmp(s.name, name.data(), name.size()) == 0)
          return member;
      } else if (KeyText(items_[member].key) == name) {
        return member;
      }
    }
  }
  // Interned names let the scan compare integers instead of text, and a name used nowhere in the
  // document ends the search before the scan starts.
  const uint32_t keyId = FindKey(name);
  if (keyId == kNoKey) return kNoKey;
  for (uint32_t i = first; i < first + count; ++i) {
    if (items_[i].key == keyId) return i;
  }
  return kNoKey;
}

// Counts reserved capacity rather than used size, so spare room in the buffers is included.
size_t Tree::MemoryBytes() const {
  return sizeof(Tree) + items_.capacity() * sizeof(Item) + chars_.capacity() +
         keys_.capacity() * sizeof(KeyEntry) + keySlots_.capacity() * sizeof(uint32_t) +
         memberSlots_.capacity() * sizeof(MemberSlot);
}

// ---- parser -------------------------------------------------------------------------------------

class TreeParser {
 public:
  explicit TreeParser(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), whole_(text) {}

  // Meant for one call per parser: the position, the stacks and the tree are not reset, and the
  // resulting Node shares the tree.
  ParseResult Run();

 private:
  // An open container. Its finished children wait on stack_ from `start` onwards until Close moves
  // them into the tree, which is how siblings end up side by side even when they contain
  // containers of their own.
  struct Frame {
    uint32_t start;  // first pending child in stack_
    uint32_t key;    // the container's own member name (when its parent is an object)
    bool object;
  };

  bool Fail(std::string what) {
    if (error_.empty()) {
      error_ = "syntax error at byte " + std::to_string(p_ - begin_) + ": " + std::move(what);
    }
    return false;
  }
  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool Literal(const char* word, Tree::Kind kind, uint32_t key);
  bool Number(uint32_t key);
  // Reads a string body (after the opening quotation mark) onto the end of the characters.
  bool StringBody();
  bool ValueString(uint32_t key);
  bool Key(uint32_t* id);
  bool Colon();
  uint32_t Intern(uint32_t offset, uint32_t length);
  void GrowKeySlots();
  void Close(const Frame& frame);
  void Push(Tree::Item item, uint32_t key) {
    item.key = key;
    stack_.push_back(item);
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string_view whole_;  // decides how a failure counts
  std::string error_;
  std::shared_ptr<Tree> tree_ = std::make_shared<Tree>();
  std::vector<Tree::Item> stack_;
  std::vector<Frame> frames_;
  // Per member name: the last small object that used it, and the member's place there.
  struct KeySeen {
    uint32_t stamp = 0;
    uint32_t place = 0;
  };
  std::vector<KeySeen> keySeen_;
  uint32_t objectStamp_ = 0;
  // Per key id: its text is its bytes in the document (no escapes, no quotation marks), so the
  // raw text can be compared with it.
  std::vector<uint8_t> plainKey_;
  // Per depth: the member names of the last object there, in order.
  std::vector<std::vector<uint32_t>> memberNames_;
};

// Checks only the word itself. In "truex" the x is refused afterwards, when Run looks for a
// separator or the end of the text.
bool TreeParser::Literal(const char* word, Tree::Kind kind, uint32_t key) {
  const size_t n = std::strlen(word);
  if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) {
    return Fail("invalid literal");
  }
  p_ += n;
  Tree::Item item;
  item.kind = kind;
  Push(item, key);
  return true;
}

bool TreeParser::Number(uint32_t key) {
  const char* start = p_;
  bool negative = false;
  if (*p_ == '-') {
    negative = true;
    ++p_;
  }
  if (p_ >= end_ || *p_ < '0' || *p_ > '9') return Fail("invalid number");
  uint64_t magnitude = 0;
  bool overflow = false;
  if (*p_ == '0') {
    ++p_;
  } else {
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      const uint64_t digit = static_cast<uint64_t>(*p_ - '0');
      if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
      magnitude = magnitude * 10 + digit;
      ++p_;
    }
  }
  // The decimal significand of a fraction continues the integer digits while it stays exact.
  bool integral = true;
  uint64_t significand = magnitude;
  bool exact = !overflow;
  int exponent10 = 0;
  if (p_ < end_ && *p_ == '.') {
    integral = false;
    ++p_;
    if (p_ >= end_ || *p_ < '0' || *p_ > '9') return Fail("invalid number: no digit after '.'");
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      if (significand < (uint64_t{1} << 53) / 10) {
        significand = significand * 10 + static_cast<uint64_t>(*p_ - '0');
        --exponent10;
      } else {
        exact = false;
      }
      ++p_;
    }
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    integral = false;
    ++p_;
    bool negativeExponent = false;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) negativeExponent = *p_++ == '-';
    if (p_ >= end_ || *p_ < '0' || *p_ > '9') return Fail("invalid number: no exponent digit");
    int e = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      if (e < 100000) e = e * 10 + (*p_ - '0');
      ++p_;
    }
    exponent10 += negativeExponent ? -e : e;
  }
  Tree::Item item;
  if (integral && !overflow) {
    if (!negative) {
      item.kind = Tree::Kind::Uint;
      item.u = magnitude;
      Push(item, key);
      return true;
    }
    if (magnitude <= uint64_t{1} << 63) {
      item.kind = Tree::Kind::Int;
      item.i = magnitude == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min()
                                              : -static_cast<int64_t>(magnitude);
      Push(item, key);
      return true;
    }
  }
  item.kind = Tree::Kind::Float;
  // An exact significand below 2^53 and a power of ten up to 10^22 are both doubles, so one
  // correctly rounded product or quotient is the nearest double, as the full conversion gives.
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (exact && significand <= (uint64_t{1} << 53) && exponent10 >= -22 && exponent10 <= 22) {
    const double m = static_cast<double>(significand);
    const double d = exponent10 < 0 ? m / kPowersOfTen[-exponent10] : m * kPowersOfTen[exponent10];
    item.d = negative ? -d : d;
    Push(item, key);
    return true;
  }
  auto [ptr, ec] = std::from_chars(start, p_, item.d);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as strtod gives it (zero or a subnormal); overflow is refused.
    std::string copy(start, p_);
    item.d = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(item.d)) return Fail("number overflow");
  } else if (ec != std::errc() || ptr != p_) {
    return Fail("invalid number");
  }
  Push(item, key);
  return true;
}

// True when one of the eight bytes of `v` is a quotation mark, a backslash, a control character
// or a byte of a multi-byte sequence: anything but a plain character.
inline bool HasSpecialByte(uint64_t v) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  auto hasZero = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  return ((v - kOnes * 0x20) | hasZero(v ^ (kOnes * '"')) | hasZero(v ^ (kOnes * '\\')) | v) &
         kHigh;
}

bool TreeParser::StringBody() {
  std::string& out = tree_->chars_;
  for (;;) {
    const char* run = p_;
    // Eight plain bytes at a time, then byte by byte up to the first special one.
    while (end_ - p_ >= 8) {
      uint64_t v;
      std::memcpy(&v, p_, 8);
      if (HasSpecialByte(v)) break;
      p_ += 8;
    }
    while (p_ < end_ && kClasses.c[static_cast<unsigned char>(*p_)] == 0) ++p_;
    out.append(run, static_cast<size_t>(p_ - run));
    if (p_ >= end_) return Fail("unterminated string");
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      if (end_ - p_ < 2) return Fail("unterminated string");
      const char e = p_[1];
      p_ += 2;
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto hex4 = [this](uint32_t* v) {
            if (end_ - p_ < 4) return false;
            uint32_t r = 0;
            for (int i = 0; i < 4; ++i) {
              const char h = p_[i];
              r <<= 4;
              if (h >= '0' && h <= '9')
                r |= static_cast<uint32_t>(h - '0');
              else if (h >= 'a' && h <= 'f')
                r |= static_cast<uint32_t>(h - 'a' + 10);
              else if (h >= 'A' && h <= 'F')
                r |= static_cast<uint32_t>(h - 'A' + 10);
              else
                return false;
            }
            p_ += 4;
            *v = r;
            return true;
          };
          uint32_t cp = 0;
          if (!hex4(&cp)) return Fail("invalid \\u escape");
          if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("lone low surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return Fail("lone high surrogate");
            p_ += 2;
            if (!hex4(&low)) return Fail("invalid \\u escape");
            if (low < 0xDC00 || low > 0xDFFF) return Fail("invalid surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          engine::utf::AppendCodePoint(out, cp);
          break;
        }
        default:
          p_ -= 2;
          return Fail("invalid escape");
      }
      continue;
    }
    if (c < 0x20) return Fail("control character in a string");
    // A multi-byte UTF-8 sequence: well formed, shortest form, no surrogates, at most U+10FFFF.
    const auto* u = reinterpret_cast<const unsigned char*>(p_);
    const ptrdiff_t left = end_ - p_;
    auto cont = [&](ptrdiff_t i) { return i < left && (u[i] & 0xC0) == 0x80; };
    int length = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = cont(1) ? 2 : 0;
    } else if (c >= 0xE0 && c <= 0xEF) {
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
      const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
      length = left > 1 && u[1] >= lo && u[1] <= hi && cont(2) ? 3 : 0;
    } else if (c >= 0xF0 && c <= 0xF4) {
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
      length = left > 1 && u[1] >= lo && u[1] <= hi && cont(2) && cont(3) ? 4 : 0;
    }
    if (length == 0) return Fail("invalid UTF-8 in a string");
    out.append(p_, static_cast<size_t>(length));
    p_ += length;
  }
}

bool TreeParser::ValueString(uint32_t key) {
  // An offset rather than a pointer, because the buffer may move as it grows. The 32-bit casts
  // hold since Run limits the text's size and decoding does not lengthen it.
  const size_t offset = tree_->chars_.size();
  if (!StringBody()) return false;
  Tree::Item item;
  item.kind = Tree::Kind::String;
  item.p.a = static_cast<uint32_t>(offset);
  item.p.b = static_cast<uint32_t>(tree_->chars_.size() - offset);
  Push(item, key);
  return true;
}

// Rebuilds the table from the stored hashes with room for one more name than there is now, the one
// Intern is about to add. The names are known to differ, so finding an empty slot is enough and no
// text is compared.
void TreeParser::GrowKeySlots() {
  Tree& t = *tree_;
  std::vector<uint32_t> slots(SlotCountFor(t.keys_.size() + 1), 0);
  const uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
  for (uint32_t id = 0; id < t.keys_.size(); ++id) {
    uint32_t slot = t.keys_[id].hash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = id + 1;
  }
  t.keySlots_ = std::move(slots);
}

uint32_t TreeParser::Intern(uint32_t offset, uint32_t length) {
  Tree& t = *tree_;
  const std::string_view name(t.chars_.data() + offset, length);
  const uint32_t found = t.FindKey(name);
  if (found != Tree::kNoKey) {
    t.chars_.resize(offset);  // the name is stored already
    return found;
  }
  if ((t.keys_.size() + 1) * 2 > t.keySlots_.size()) GrowKeySlots();
  const uint32_t hash = HashBytes(name);
  const uint32_t id = static_cast<uint32_t>(t.keys_.size());
  t.keys_.push_back({offset, length, hash});
  keySeen_.emplace_back();
  plainKey_.push_back(std::none_of(name.begin(), name.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  }));
  const uint32_t mask = static_cast<uint32_t>(t.keySlots_.size() - 1);
  uint32_t slot = hash & mask;
  while (t.keySlots_[slot] != 0) slot = (slot + 1) & mask;
  t.keySlots_[slot] = id + 1;
  return id;
}

bool TreeParser::Key(uint32_t* id) {
  SkipSpace();
  if (p_ >= end_ || *p_ != '"') return Fail("expected a member name");
  ++p_;
  // Sibling objects (the rows of a table) name their members in the same order: the name at
  // this place in the previous object at this depth is compared with the text first.
  const size_t depth = frames_.size() - 1;
  const size_t place = stack_.size() - frames_.back().start;
  if (depth >= memberNames_.size()) memberNames_.resize(depth + 1);
  std::vector<uint32_t>& names = memberNames_[depth];
  const Tree& t = *tree_;
  if (place < names.size() && plainKey_[names[place]]) {
    const Tree::KeyEntry& k = t.keys_[names[place]];
    if (static_cast<size_t>(end_ - p_) > k.length && p_[k.length] == '"' &&
        std::memcmp(p_, t.chars_.data() + k.offset, k.length) == 0) {
      p_ += k.length + 1;
      *id = names[place];
      return Colon();
    }
  }
  const size_t offset = tree_->chars_.size();
  if (!StringBody()) return false;
  *id = Intern(static_cast<uint32_t>(offset), static_cast<uint32_t>(tree_->chars_.size() - offset));
  if (place < names.size()) {
    names[place] = *id;
  } else if (place == names.size()) {
    names.push_back(*id);
  }
  return Colon();
}

bool TreeParser::Colon() {
  SkipSpace();
  if (p_ >= end_ || *p_ != ':') return Fail("expected ':'");
  ++p_;
  return true;
}

void TreeParser::Close(const Frame& frame) {
  Tree& t = *tree_;
  const uint32_t count = static_cast<uint32_t>(stack_.size() - frame.start);
  Tree::Item container;
  container.kind = frame.object ? Tree::Kind::Object : Tree::Kind::Array;
  const Tree::Item* children = stack_.data() + frame.start;
  if (!frame.object) {
    container.p.a = static_cast<uint32_t>(t.items_.size());
    container.p.b = count;
    t.items_.insert(t.items_.end(), children, children + count);
  } else if (count <= Tree::kIndexedMembers) {
    // A later duplicate replaces the earlier member's value and keeps its place. A name seen in
    // this object carries the object's stamp and its place, so finding one costs one read.
    const uint32_t first = static_cast<uint32_t>(t.items_.size());
    const uint32_t stamp = ++objectStamp_;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
      KeySeen& seen = keySeen_[children[i].key];
      if (seen.stamp == stamp) {
        t.items_[first + seen.place] = children[i];
      } else {
        seen = {stamp, kept++};
        t.items_.push_back(children[i]);
      }
    }
    container.p.a = first;
    container.p.b = kept;
  } else {
    const uint32_t slotCount = SlotCountFor(count);
    const uint32_t mask = slotCount - 1;
    Tree::Item header;
    header.p.a = static_cast<uint32_t>(t.memberSlots_.size());
    header.p.b = mask;
    t.items_.push_back(header);
    t.memberSlots_.resize(t.memberSlots_.size() + slotCount, Tree::MemberSlot{});
    Tree::MemberSlot* slots = t.memberSlots_.data() + header.p.a;
    const uint32_t first = static_cast<uint32_t>(t.items_.size());
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t id = children[i].key;
      const Tree::KeyEntry& name = t.keys_[id];
      for (uint32_t slot = name.hash & mask;; slot = (slot + 1) & mask) {
        Tree::MemberSlot& s = slots[slot];
        if (s.member == 0) {
          t.items_.push_back(children[i]);
          s.hash = name.hash;
          s.member = ++kept;
          if (name.length <= sizeof s.name) {
            s.length = static_cast<uint8_t>(name.length);
            std::memcpy(s.name, t.chars_.data() + name.offset, name.length);
          } else {
            s.length = Tree::kLongName;
          }
          break;
        }
        // Names are interned: equal names have equal ids.
        if (s.hash == name.hash && t.items_[first + s.member - 1].key == id) {
          t.items_[first + s.member - 1] = children[i];
          break;
        }
      }
    }
    container.p.a = first;
    container.p.b = kept;
  }
  stack_.resize(frame.start);
  Push(container, frame.key);
}

ParseResult TreeParser::Run() {
  ParseResult result;
  if (static_cast<uint64_t>(end_ - begin_) >= std::numeric_limits<uint32_t>::max()) {
    result.status = ParseResult::Status::Error;
    result.error = "the text is too large";
    return result;
  }
  // A byte-order mark is not part of the document.
  if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
  SkipSpace();
  if (p_ >= end_) {
    result.status = ParseResult::Status::NoNode;
    result.error = "the text is empty";
    return result;
  }
  Tree& t = *tree_;
  const size_t size = static_cast<size_t>(end_ - p_);
  // About what tables hold: an item per 15 bytes of text, characters for a fifth of it.
  t.chars_.reserve(size / 4);
  t.items_.reserve(size / 12 + 1);
  t.items_.emplace_back();  // the root's place
  bool ok = true;
  uint32_t key = Tree::kNoKey;
  while (ok) {
    // A value is expected here.
    SkipSpace();
    if (p_ >= end_) {
      ok = Fail("unexpected end of text");
      break;
    }
    const char c = *p_;
    if (c == '{' || c == '[') {
      if (frames_.size() >= static_cast<size_t>(kMaxParseDepth)) {
        error_ = "the text nests objects or arrays more than " + std::to_string(kMaxParseDepth) +
                 " levels deep";
        ok = false;
        break;
      }
      ++p_;
      frames_.push_back({static_cast<uint32_t>(stack_.size()), key, c == '{'});
      SkipSpace();
      if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
        ++p_;
        Close(frames_.back());
        frames_.pop_back();
      } else {
        key = Tree::kNoKey;
        if (c == '{') {
          ok = Key(&key);
        }
        if (ok) continue;
        break;
      }
    } else if (c == '"') {
      ++p_;
      ok = ValueString(key);
    } else if (c == 't') {
      ok = Literal("true", Tree::Kind::True, key);
    } else if (c == 'f') {
      ok = Literal("false", Tree::Kind::False, key);
    } else if (c == 'n') {
      ok = Literal("null", Tree::Kind::Null, key);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      ok = Number(key);
    } else {
      ok = Fail("unexpected character");
    }
    // After a value: a separator, the end of containers, or the end of the text.
    while (ok) {
      if (frames_.empty()) break;
      SkipSpace();
      const Frame& top = frames_.back();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        key = Tree::kNoKey;
        if (top.object) ok = Key(&key);
        break;
      }
      if (p_ < end_ && *p_ == (top.object ? '}' : ']')) {
        ++p_;
        const Frame closing = top;
        frames_.pop_back();
        Close(closing);
        continue;
      }
      ok = Fail(top.object ? "expected ',' or '}'" : "expected ',' or ']'");
    }
    if (ok && frames_.empty()) break;
  }
  if (ok) {
    SkipSpace();
    if (p_ != end_) ok = Fail("unexpected text after the document");
  }
  if (!ok) {
    result.status = whole_.find_first_of("{[\"") == std::string_view::npos
                        ? ParseResult::Status::NoNode
                        : ParseResult::Status::Error;
    result.error = error_;
    return result;
  }
  t.items_[0] = stack_.front();
  if (t.items_[0].kind != Tree::Kind::Array && t.items_[0].kind != Tree::Kind::Object) {
    result.status = ParseResult::Status::NoNode;
    result.error = "no JSON object or array in the text";
    return result;
  }
  t.items_.shrink_to_fit();
  t.chars_.shrink_to_fit();
  result.status = ParseResult::Status::Ok;
  result.root = Node(std::shared_ptr<const Tree>(tree_), 0);
  return result;
}

ParseResult ParseTree(std::string_view text) {
  ParseResult result = TreeParser(text).Run();
  // A NUL byte is never part of a JSON text, and the parser refuses every one (in a string, a
  // token or after the document); the library reader's verdict and reason are given for it.
  // Looked for only once the text is refused, so a table that loads pays no second pass.
  if (result.status != ParseResult::Status::Ok) {
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
      result.status = ParseResult::Status::Error;
      result.error = "a NUL byte at byte " + std::to_string(nul) + " of the text";
      result.root = Node();
    }
  }
  return result;
}

}  // namespace json
