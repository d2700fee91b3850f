// Link mark-up of a UI text with 10,000 links (TextClickLink::GetOutputText: the coloured text
// and every link's vertex indices), against the same work done with ICU's regular expressions
// in their best form: one matcher walking the links once, white space and tags removed from
// each piece as it is appended (exact for this input, whose tags never straddle pieces). Both
// outputs are checked equal before timing.
// Goals: "ours_vs_icu" (our time divided by ICU's) at most 1; "ns_per_link" about the same at
// 1,000 and 10,000 links (linear). "Unclosed" times 10,000 "<link=" starts that never close
// (the regular expression scans to the end from each one, so it has no linear baseline);
// "ns_per_start" should stay near "ns_per_link".

#include <benchmark/benchmark.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/SceneObject.h"
#include "ui/TextClickLink.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::string Links(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "玩家 <b>" + n + "</b> 获得 <link=item" + n + ">《装备 " + n + "》</link>，";
  }
  return text;
}

struct Result {
  std::string text;
  std::vector<int> indices;  // start, end per link
};

class IcuLinks {
 public:
  IcuLinks() {
    href_ = Compile("<link=([^>\\n\\s]+)>(.*?)(</link>)", UREGEX_DOTALL);
    space_ = Compile("\\s", 0);
    tag_ = Compile("<(.*?)>", 0);
  }

  Result Output(const std::string& text, int vertCount) {
    Result r;
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    int tagged = 0;
    const int n = Visible(s, &tagged);
    const bool wide = 4 * n < vertCount;
    const icu::UnicodeString marker = icu::UnicodeString::fromUTF8("<color=#f9FEC91>");
    const icu::UnicodeString close = icu::UnicodeString::fromUTF8("</color>");
    int markerTags = 0;
    const int markerVisible = Visible(marker, &markerTags);
    int closeTags = 0;
    const int closeVisible = Visible(close, &closeTags);
    icu::UnicodeString b;
    int visible = 0, tags = 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(href_->matcher(s, status));
    int32_t last = 0;
    while (m->find(status) && U_SUCCESS(status)) {
      const icu::UnicodeString before(s, last, m->start(status) - last);
      const icu::UnicodeString display = m->group(2, status);
      int t = 0;
      visible += Visible(before, &t);
      tags += t;
      b += before;
      const int start = visible + markerVisible;
      int displayTags = 0;
      const int shown = Visible(display, &displayTags);
      r.indices.push_back(4 * start + (wide ? 4 * tags + 80 : 0));
      r.indices.push_back(4 * (start + shown) + (wide ? 4 * tags + 87 : -1));
      b += marker;
      b += display;
      b += close;
      visible = start + shown + closeVisible;
      tags += markerTags + displayTags + closeTags;
      last = m->end(status);
    }
    b += icu::UnicodeString(s, last);
    b.toUTF8String(r.text);
    return r;
  }

 private:
  static std::unique_ptr<icu::RegexPattern> Compile(const char* pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, where, status));
    if (U_FAILURE(status)) std::abort();
    return p;
  }
  // Units left once white space and tags go; the units tags take of the piece as it is.
  int Visible(const icu::UnicodeString& piece, int* tagged) {
    UErrorCode status = U_ZERO_ERROR;
    tagMatcher_.reset(tag_->matcher(piece, status));
    *tagged = piece.length() - tagMatcher_->replaceAll(icu::UnicodeString(), status).length();
    spaceMatcher_.reset(space_->matcher(piece, status));
    const icu::UnicodeString noSpace = spaceMatcher_->replaceAll(icu::UnicodeString(), status);
    tagMatcher_->reset(noSpace);
    return tagMatcher_->replaceAll(icu::UnicodeString(), status).length();
  }

  std::unique_ptr<icu::RegexPattern> href_, space_, tag_;
  std::unique_ptr<icu::RegexMatcher> tagMatcher_, spaceMatcher_;
};

Result Ours(korvo::TextClickLink& t, const std::string& text, int vertCount) {
  Result r;
  r.text = t.GetOutputText(text, vertCount);
  for (const korvo::HrefInfo__& info : t.m_HrefInfos) {
    r.indices.push_back(info.startIndex);
    r.indices.push_back(info.endIndex);
  }
  return r;
}

void LinkMarkupVsIcu(benchmark::State& state) {
  engine::Context context;
  engine::Console::SetStderrEnabled(false);
  auto& t = engine::SceneObject::Create("t").AddComponent<korvo::TextClickLink>();
  const int links = static_cast<int>(state.range(0));
  const std::string text = Links(links);
  IcuLinks icu;
  for (int vertCount : {0, 1 << 30}) {  // both index rules agree before anything is timed
    const Result a = Ours(t, text, vertCount), b = icu.Output(text, vertCount);
    if (a.text != b.text || a.indices != b.indices) {
      state.SkipWithError("the outputs differ");
      return;
    }
  }
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(t.GetOutputText(text, 0));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(icu.Output(text, 0));
    auto t2 = Clock::now();
    ours += Seconds(t0, t1);
    theirs += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ns_per_link"] = ours * 1e9 / (runs * links);
  state.counters["icu_ns_per_link"] = theirs * 1e9 / (runs * links);
  state.counters["ours_vs_icu"] = ours / theirs;
}

void Unclosed(benchmark::State& state) {
  engine::Context context;
  engine::Console::SetStderrEnabled(false);
  auto& t = engine::SceneObject::Create("t").AddComponent<korvo::TextClickLink>();
  const int starts = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i < starts; ++i) text += "<link=" + std::to_string(i) + ">open ";
  if (t.GetOutputText(text, 0) != text || !t.m_HrefInfos.empty()) {
    state.SkipWithError("an unclosed start was read as a link");
    return;
  }
  double ours = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(t.GetOutputText(text, 0));
    auto t1 = Clock::now();
    ours += Seconds(t0, t1);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["ns_per_start"] = ours * 1e9 / (static_cast<double>(state.iterations()) * starts);
}

BENCHMARK(LinkMarkupVsIcu)
    ->Name("LinkMarkupVsIcu/10k")
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LinkMarkupVsIcu)
    ->Name("LinkMarkupVsIcu/1k")
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LinkMarkupVsIcu)->Name("LinkMarkupVsIcu/smoke")->Arg(20)->UseManualTime();
BENCHMARK(Unclosed)
    ->Name("Unclosed/10k")
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Unclosed)->Name("Unclosed/smoke")->Arg(20)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
