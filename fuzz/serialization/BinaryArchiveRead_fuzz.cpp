// Reads damaged binary archive data through every kind of read, in an order the input chooses,
// plus the fixed schemas of the atlas file and the animated-sprite records. Checks the reader's
// contract: no crash or hang, bounded memory, failed scalar reads leave target and position
// alone, the position never leaves 0..INT32_MAX.

#include <cstring>

#include "fuzz/serialization/FuzzInput.h"
#include "serialization/CSerialize.h"

namespace {

using korvo::Array;
using korvo::CSerialize;

// The order of the calls in Serialize is the layout of the record: moving one changes how the same
// input bytes are read.
struct Sprite : korvo::ISerializable {
  std::string name;
  engine::Rect outer, inner;
  int32_t atlas = 0;
  Array<float> times;
  void Serialize(CSerialize& ar) override {
    ar.ReadWriteValue(name);
    ar.ReadWriteValue(outer);
    ar.ReadWriteValue(inner);
    ar.ReadWriteValue(atlas);
    ar.ReadWriteValue(times);
  }
};

// An atlas with nested sprites, so one read goes through an object, an array of objects and their
// own arrays.
struct Atlas : korvo::ISerializable {
  int32_t version = 0;
  std::string texture;
  Array<std::shared_ptr<Sprite>> sprites;
  korvo::ListRef<std::shared_ptr<Sprite>> extra;
  void Serialize(CSerialize& ar) override {
    ar.ReadWriteValue(version);
    // The record's version has to reach the archive before the test on GetVersion below.
    ar.SetVersion(version);
    ar.ReadWriteValue(texture);
    ar.SerializeObjectArray(sprites);
    // Version 1 ends after sprites; version 2 goes on to read extra.
    if (ar.GetVersion() > 1) ar.SerializeStructArray(extra);
  }
};

// Reads one scalar over a known pattern. If the position has not moved, the read counts as failed
// and the target must still hold the pattern: an int32_t starts as 0x5A5A5A5A, so a failed read
// that set it to 0 would be caught. Comparing bytes lets the same check serve integers and
// floating-point types.
template <class T>
void Scalar(CSerialize& ar) {
  T v;
  std::memset(&v, 0x5A, sizeof v);
  T before = v;
  int64_t pos = ar.Stream().Position();
  ar.ReadWriteValue(v);
  if (ar.Stream().Position() == pos) fuzz::Check(std::memcmp(&v, &before, sizeof v) == 0);
}

// Runs the one read that op selects, then checks the position. The remainder picks the case, and
// some cases use op again as a length or for a nested step: 49 % 24 is 1, so 49 reads an int64_t.
void Step(CSerialize& ar, uint8_t op, int depth) {
  switch (op % 24) {
    case 0:
      Scalar<int32_t>(ar);
      break;
    case 1:
      Scalar<int64_t>(ar);
      break;
    case 2:
      Scalar<uint16_t>(ar);
      break;
    case 3:
      Scalar<float>(ar);
      break;
    case 4:
      Scalar<double>(ar);
      break;
    case 5: {
      bool b = false;
      ar.ReadWriteValue(b);
      break;
    }
    case 6: {
      std::string s;
      ar.ReadWriteValue(s);
      break;
    }
    case 7: {
      Array<uint8_t> a;
      ar.ReadWriteValue(a);
      break;
    }
    case 8: {
      Array<int32_t> a;
      ar.ReadWriteValue(a);
      break;
    }
    case 9: {
      Array<std::string> a;
      ar.ReadWriteValue(a);
      break;
    }
    case 10: {
      Array<engine::Vector3> a;
      ar.ReadWriteValue(a);
      break;
    }
    case 11: {
      Array<engine::Color32> a;
      ar.ReadWriteValue(a);
      break;
    }
    case 12: {
      engine::Quaternion q;
      ar.ReadWriteValue(q);
      korvo::Bounds b;
      ar.ReadWriteValue(b);
      break;
    }
    case 13: {
      std::string s;
      // Both lengths come from op, which is 13, 37 and so on up to 253 here; 37 gives 37 and 9.
      ar.ReadStringUTF8(s, op);
      ar.ReadStringUTF32(s, op / 4);
      break;
    }
    case 14: {
      korvo::ByteArray raw;
      ar.ReadArray(raw, op);
      break;
    }
    case 15: {
      auto s = ar.ReadString(std::nullopt);
      (void)s;
      ar.ReadInt32(1);
      break;
    }
    case 16: {
      std::shared_ptr<Atlas> a;
      ar.ReadWriteValue(a);
      break;
    }
    case 17: {
      korvo::ListRef<std::string> l;
      ar.SerializeBaseArray(l);
      break;
    }
    case 18: {
      korvo::ListRef<int32_t> l;
      ar.SerializeBaseArray(l);
      break;
    }
    case 19: {
      using Dict = korvo::OrderedDictionary<std::optional<std::string>, std::shared_ptr<Sprite>>;
      std::shared_ptr<Dict> d;
      // The callback reads the key before the value, which fixes the layout of a pair; d may still
      // be null afterwards.
      ar.SerializeDictionary(
          d, [](CSerialize& a, std::optional<std::string>& k, std::shared_ptr<Sprite>& v) {
            k = a.ReadString(std::nullopt);
            a.ReadWriteValue(v);
          });
      if (d) fuzz::Check(d->Count() <= korvo::kMaxCollectionCount);
      break;
    }
    case 20: {
      // Nested collections: every level reads one count (bounded by the limit), so keep the
      // depth small enough for the fuzzer's memory limit.
      Array<Array<int32_t>> nested;
      if (depth < 2) {
        ar.SerializeArray(nested, [&](CSerialize& a, Array<int32_t>& e) {
          a.ReadWriteValue(e);
          // op / 24 is 0 to 9 in this case, so the nested step is one of the cases 0 to 9: op 68
          // lands here and reads a uint16_t for each element.
          Step(a, op / 24, depth + 1);
        });
      }
      break;
    }
    case 21: {
      korvo::ListRef<std::shared_ptr<Sprite>> l;
      ar.SerializeStructArray(l);
      break;
    }
    case 22: {
      int32_t p = ar.ReadInt32(0);
      // The target is taken from the data, so it can be negative or far past the end; the check
      // after the switch must hold either way.
      ar.Stream().Seek(p, op & 3);
      break;
    }
    default: {
      engine::Color32 c;
      ar.ReadWriteValue(c);
      engine::Rect r;
      ar.ReadWriteValue(r);
      break;
    }
  }
  int64_t pos = ar.Stream().Position();
  // Nested steps pass through here too, so a bad position is caught at the inner read that caused
  // it.
  fuzz::Check(pos >= 0 && pos <= INT32_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in = fuzz::Split(data, size);
  CSerialize ar(korvo::SerializeType::read, in.data, in.size);
  // All steps share one archive, so each starts at the position the one before it left.
  for (uint8_t op : in.program) Step(ar, op, 0);
  // The whole data as one atlas file.
  CSerialize whole(korvo::SerializeType::read, in.data, in.size);
  std::shared_ptr<Atlas> atlas;
  // Uses its own archive, so the steps above do not move its position; atlas may stay null, and
  // nothing here dereferences it.
  whole.ReadWriteValue(atlas);
  return 0;
}
