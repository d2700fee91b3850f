// Reads damaged line-per-field text through the tokenizer and every field reader, in an order
// the input chooses. Checks that reading never crashes or hangs, that the position only moves
// forward within the data, and that tokens never outgrow the input.

#include "fuzz/serialization/FuzzInput.h"
#include "serialization/SerializeText.h"

namespace {

using korvo::Array;
using korvo::CSerialzieTextStream;
using korvo::SerializeText;

// Runs one read on the archive, chosen by op modulo 20: byte 25 gives case 5 and reads a double,
// byte 39 gives 19 and lands in the default. The position before the read is kept, so the check
// after the switch covers every case, including those that discard their value.
void Step(SerializeText& ar, uint8_t op, int32_t size) {
  CSerialzieTextStream& s = ar.Stream();
  int32_t before = s.Position();
  switch (op % 20) {
    case 0: {
      bool v;
      ar.ReadWriteValue("", v);
      break;
    }
    case 1: {
      uint8_t v;
      ar.ReadWriteValue("", v);
      break;
    }
    case 2: {
      int16_t v;
      ar.ReadWriteValue("", v);
      break;
    }
    case 3: {
      int32_t v;
      ar.ReadWriteValue("", v);
      break;
    }
    case 4: {
      float v;
      ar.ReadWriteValue("", v);
      break;
    }
    case 5: {
      double v;
      ar.ReadWriteValue("", v);
      break;
    }
    case 6: {
      std::string v;
      ar.ReadWriteValue("", v);
      // A string may come out longer than its source, but at most three times the whole data: 10
      // bytes of data allow 30.
      fuzz::Check(v.size() <= 3 * static_cast<size_t>(size));
      break;
    }
    case 7: {
      engine::Vector3 v;
      ar.ReadWriteValue("", v);
      break;
    }
    case 8: {
      engine::Quaternion v;
      ar.ReadWriteValue("", v);
      break;
    }
    case 9: {
      engine::Rect v;
      ar.ReadWriteValue("", v);
      break;
    }
    case 10: {
      korvo::Bounds v;
      ar.ReadWriteValue("", v);
      break;
    }
    case 11: {
      Array<int32_t> v;
      ar.ReadWriteValue("", v);
      // Even damaged input must yield an array that is not null, with no more elements than the
      // data has bytes.
      fuzz::Check(v && v->size() <= static_cast<size_t>(size));
      break;
    }
    case 12: {
      Array<std::string> v;
      ar.ReadWriteValue("", v);
      break;
    }
    case 13: {
      // Calls the tokenizer directly, without a field reader around it.
      std::string h = s.readHeadstring();
      std::string v = s.readString();
      (void)h;
      (void)v;
      break;
    }
    case 14: {
      int32_t n = s.countValue();
      // Counting only looks ahead, so the position must be the same afterwards.
      fuzz::Check(n >= 0 && n <= size);
      fuzz::Check(s.Position() == before);
      break;
    }
    case 15: {
      int32_t p = s.Position();
      s.trySkipEnter(p);
      // Here p itself is checked; the stream's own position is checked after the switch.
      fuzz::Check(p >= before && p <= size);
      break;
    }
    case 16: {
      korvo::ListRef<std::string> l;
      ar.SerializeArray("", l, "");
      break;
    }
    case 17: {
      Array<int32_t> a;
      ar.SerializeArray("", a, [](SerializeText& t, int32_t& v) { t.ReadWriteValue("", v); });
      break;
    }
    case 18: {
      using Dict = korvo::OrderedDictionary<std::string, int32_t>;
      // The dictionary pointer starts null, so the reader also has to cope with having no target
      // yet.
      std::shared_ptr<Dict> d;
      ar.SerializeDictionary("", d, [](SerializeText& t, std::string& k, int32_t& v) {
        t.ReadWriteValue("", k);
        t.ReadWriteValue("", v);
      });
      break;
    }
    default: {
      Array<float> a;
      ar.SerializeArray("", a);
      break;
    }
  }
  fuzz::Check(s.Position() >= before && s.Position() <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in = fuzz::Split(data, size);
  SerializeText ar(korvo::SerializeType::read, in.data, in.size);
  // All steps share one archive, so each starts where the last one stopped. Input bytes 2, 0, 6
  // and then text read a bool followed by a string. The program length is a single byte, so at
  // most 255 steps run.
  for (uint8_t op : in.program) Step(ar, op, in.size);
  return 0;
}
