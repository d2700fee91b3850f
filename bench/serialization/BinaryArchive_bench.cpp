// Writing and reading back records (an int, a float, a name of 8 to 16 characters, an int array of
// 8) through the binary archive in memory, side by side with cereal's binary archive over a
// preallocated memory buffer, with memcpy of the same bytes as the ceiling. Each read pass goes
// into freshly reset records (empty names, no arrays), as a loader of new records does. The reset
// (which frees what the last pass read) is timed on its own: "read_vs_cereal" compares the reads,
// "reset_and_read_vs_cereal" the reset and the read together. After every pass both sides'
// records must equal the originals and the written size must be the format's.
// Goal: at least as fast as cereal both ways (counters "write_vs_cereal" and "read_vs_cereal"
// >= 1; they are cereal's time divided by ours).

#include <benchmark/benchmark.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <chrono>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "serialization/CSerialize.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Record {
  int32_t id = 0;
  float value = 0;
  std::string name;
  korvo::Array<int32_t> values;
  void Serialize(korvo::CSerialize& ar) {
    ar.ReadWriteValue(id);
    ar.ReadWriteValue(value);
    ar.ReadWriteValue(name);
    ar.ReadWriteValue(values);
  }
};

struct CerealRecord {
  int32_t id = 0;
  float value = 0;
  std::string name;
  std::vector<int32_t> values;
  template <class Archive>
  void serialize(Archive& ar) {
    ar(id, value, name, values);
  }
};

// A stream buffer over a fixed, preallocated block of memory.
class FixedBuffer : public std::streambuf {
 public:
  explicit FixedBuffer(std::vector<char>& block) : block_(block) { Rewind(); }
  void Rewind() {
    setp(block_.data(), block_.data() + block_.size());
    setg(block_.data(), block_.data(), block_.data() + block_.size());
  }
  size_t Written() const { return static_cast<size_t>(pptr() - pbase()); }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::memcpy(pptr(), s, static_cast<size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    std::memcpy(s, gptr(), static_cast<size_t>(n));
    gbump(static_cast<int>(n));
    return n;
  }

 private:
  std::vector<char>& block_;
};

bool SameRecords(const std::vector<Record>& original, const std::vector<Record>& ours,
                 const std::vector<CerealRecord>& theirs) {
  for (size_t i = 0; i < original.size(); ++i) {
    const Record& o = original[i];
    const Record& a = ours[i];
    const CerealRecord& b = theirs[i];
    if (a.id != o.id || a.value != o.value || a.name != o.name || !a.values ||
        *a.values != *o.values)
      return false;
    if (b.id != o.id || b.value != o.value || b.name != o.name || b.values != *o.values)
      return false;
  }
  return true;
}

void BinaryArchiveVsCereal(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<Record> records(count), back(count);
  std::vector<CerealRecord> cereals(count), cerealBack(count);
  for (size_t i = 0; i < count; ++i) {
    Record& r = records[i];
    r.id = static_cast<int32_t>(i);
    r.value = static_cast<float>(i) * 0.5f;
    r.name = "rec" + std::to_string(i);
    r.name.resize(8 + i % 9, '_');  // 8 to 16 characters: short and heap-held strings alike
    r.values = std::make_shared<std::vector<int32_t>>(8, static_cast<int32_t>(i));
    cereals[i] = {r.id, r.value, r.name, *r.values};
  }
  size_t expectedBytes = 0;
  for (const Record& r : records) expectedBytes += 4 + 4 + 4 + r.name.size() + 4 + 4 * 8;
  korvo::CSerialize writer(korvo::SerializeType::write);
  std::vector<char> block(count * 80 + 4096);
  FixedBuffer cerealBuf(block);
  std::vector<uint8_t> copy(count * 80 + 4096);

  double ours[2] = {0, 0}, theirs[2] = {0, 0}, memcpyTime = 0;
  double ourReset = 0, theirReset = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    writer.ResetStream(korvo::SerializeType::write);  // the buffer of the last pass is reused
    for (Record& r : records) r.Serialize(writer);
    auto t1 = Clock::now();
    cerealBuf.Rewind();
    {
      std::ostream os(&cerealBuf);
      cereal::BinaryOutputArchive ar(os);
      for (CerealRecord& r : cereals) ar(r);
    }
    const auto written = Clock::now();
    bytes = static_cast<size_t>(writer.GetBufferSize());
    for (Record& r : back) r = Record{};
    const auto reset = Clock::now();
    for (CerealRecord& r : cerealBack) r = CerealRecord{};
    const auto t2 = Clock::now();
    korvo::CSerialize reader(korvo::SerializeType::read, writer.GetBuffer(),
                             writer.GetBufferSize());
    for (Record& r : back) r.Serialize(reader);
    auto t3 = Clock::now();
    cerealBuf.Rewind();
    {
      std::istream is(&cerealBuf);
      cereal::BinaryInputArchive ar(is);
      for (CerealRecord& r : cerealBack) ar(r);
    }
    auto t4 = Clock::now();
    std::memcpy(copy.data(), writer.GetBuffer()->data(), bytes);
    benchmark::DoNotOptimize(copy.data());
    auto t5 = Clock::now();
    ours[0] += Seconds(t0, t1);
    theirs[0] += Seconds(t1, written);
    ours[1] += Seconds(t2, t3);
    theirs[1] += Seconds(t3, t4);
    memcpyTime += Seconds(t4, t5);
    ourReset += Seconds(written, reset);
    theirReset += Seconds(reset, t2);
    state.SetIterationTime(Seconds(t0, t1) + Seconds(t2, t3));
    if (bytes != expectedBytes || !SameRecords(records, back, cerealBack)) {
      state.SkipWithError("records did not read back");
      return;
    }
  }
  const double mb = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["write_MBps"] = mb / ours[0];
  state.counters["read_MBps"] = mb / ours[1];
  state.counters["cereal_write_MBps"] = mb / theirs[0];
  state.counters["cereal_read_MBps"] = mb / theirs[1];
  state.counters["memcpy_MBps"] = memcpyTime > 0 ? mb / memcpyTime : 0;
  state.counters["write_vs_cereal"] = theirs[0] / ours[0];
  state.counters["read_vs_cereal"] = theirs[1] / ours[1];
  state.counters["reset_and_read_vs_cereal"] = (theirReset + theirs[1]) / (ourReset + ours[1]);
}

BENCHMARK(BinaryArchiveVsCereal)
    ->Name("BinaryArchiveVsCereal/1M")
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BinaryArchiveVsCereal)->Name("BinaryArchiveVsCereal/smoke")->Arg(1000)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
