// korvo-hud-demo: the HUD demo scene through the real GL path. Adds --count characters with
// overhead titles, lets them walk, runs damage waves (floating numbers) and talk bubbles for
// --seconds of game time at 30 frames a second; halfway through, every character is removed and
// as many new ones are added. Each frame prints one summary line (titles, their quads and draw
// calls, live numbers, bubbles, the title renderer's CPU time, the resident set size) and, with
// --frames DIR, is written as DIR/frame_NNNN.png; a last line gives the peak resident set size.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "apps/korvo-hud-demo/HudDemo.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/number/HUDNumberRender.h"
#include "hud/talk/HUDTalk.h"
#include "hud/title/HUDTitleRender.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ImmediateGui.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"

namespace {

// Parses the command line, sets up engine, package, renderer and scene in that order, then runs
// one loop that drives it all through Engine::Step. In each pass the step moves the demo on,
// RecordCubes fills the command buffer the camera holds, and only then is the screen captured and
// the summary line printed. The small helpers feed that line: QuadCount reads the title batchers,
// StatusMb the process's memory. Exit code 2 means bad arguments; 1 means that setup failed or
// that fewer frames were written than run.
constexpr const char* kUsage =
    "usage: korvo-hud-demo [--frames DIR] [--count N] [--seconds S] [--size WxH]\n"
    "  --frames DIR  write every frame as DIR/frame_NNNN.png\n"
    "  --count N     characters with titles (default 20)\n"
    "  --seconds S   game time to run, at 30 frames a second (default 2)\n"
    "  --size WxH    screen size in pixels (default 1280x720)\n";

// The defaults are repeated in kUsage, so change both together. Parse writes fields as it goes, so
// after an error the struct may be half filled.
struct Options {
  std::string frames;
  int count = 20;
  double seconds = 2;
  int width = 1280, height = 720;
};

// The whole text must be the number: "20x" stops at the x and fails, though `out` already holds
// 20. Empty text fails too.
template <class T>
bool ParseNumber(std::string_view s, T& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// Empty on success, else what was wrong.
std::string Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // "help" is a marker that main compares by text. It is tested before the value check because
    // this option takes no value.
    if (a == "--help" || a == "-h") return "help";
    if (i + 1 >= argc) return std::string(a) + " needs a value";
    // Steps over the value, so the loop's own ++i lands on the next option and a value may itself
    // begin with dashes.
    const std::string_view v = argv[++i];
    if (a == "--frames") {
      o.frames = v;
    } else if (a == "--count") {
      if (!ParseNumber(v, o.count) || o.count < 0 || o.count > 100000)
        return "--count takes a whole number from 0 to 100000";
    } else if (a == "--seconds") {
      // Written as !(seconds > 0) because from_chars accepts "nan", which `seconds <= 0` would let
      // through.
      if (!ParseNumber(v, o.seconds) || !(o.seconds > 0) || o.seconds > 3600)
        return "--seconds takes a number above 0 and at most 3600";
    } else if (a == "--size") {
      // "1280x720" splits at index 4 into "1280" and "720". A second x, as in "1280x720x2", stays
      // in the height and fails there.
      const size_t x = v.find('x');
      if (x == std::string_view::npos || !ParseNumber(v.substr(0, x), o.width) ||
          !ParseNumber(v.substr(x + 1), o.height) || o.width < 16 || o.height < 16 ||
          o.width > 8192 || o.height > 8192)
        return "--size takes WxH, each from 16 to 8192";
    } else {
      return "unknown option " + std::string(a);
    }
  }
  return {};
}

// A "VmRSS" or "VmHWM" (peak) line of /proc/self/status in MB; -1 where it cannot be read.
long StatusMb(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  long kb = -1;
  char line[256];
  // The colon must follow straight after the key, so a longer field name that merely starts with
  // it does not match.
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
      // strtol skips the padding before the number and stops at the unit after it.
      kb = std::strtol(line + n + 1, nullptr, 10);
      break;
    }
  std::fclose(f);
  // Tested before dividing, since -1 / 1024 is 0 and would hide the failure. The division rounds
  // down.
  return kb < 0 ? -1 : kb / 1024;
}

int QuadCount(korvo::HUDTitleBatcher& b) {
  int n = 0;
  const korvo::BetterList<korvo::HUDMesh*>& meshes = b.m_MeshRender.m_ValidList;
  for (int i = 0; i < meshes.size; ++i) n += meshes[i]->SpriteNumb();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (const std::string error = Parse(argc, argv, opt); !error.empty()) {
    if (error == "help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "korvo-hud-demo: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (!opt.frames.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opt.frames, ec);
    // The error code decides, not the return value, which is also false when the folder already
    // exists.
    if (ec) {
      std::fprintf(stderr, "korvo-hud-demo: cannot create %s: %s\n", opt.frames.c_str(),
                   ec.message().c_str());
      return 1;
    }
  }

  engine::Context context;
  // A fixed seed, with the fixed time step below, makes the draws from this generator repeat from
  // run to run.
  engine::Random::InitState(12345);
  assets::AssetSystem::Initialize();
  assets::Package* package = assets::AssetSystem::CreatePackage("Main");
  auto init = package->InitializeAsync(assets::EditorSimulateParameters{KORVO_HUD_DEMO_CONTENT});
  init->WaitForAsyncComplete();
  if (init->Status() != assets::OperationStatus::Succeed) {
    std::fprintf(stderr, "korvo-hud-demo: the sample package did not load: %s\n",
                 init->Error().c_str());
    return 1;
  }
  render::Renderer& renderer = render::Renderer::Current();
  if (!renderer.available()) {
    std::fprintf(stderr, "korvo-hud-demo: no GL: %s\n", renderer.unavailableReason().c_str());
    return 1;
  }
  renderer.SetScreenSize(opt.width, opt.height);
  engine::ImmediateGui::Install();

  // The camera looks down on the field from behind its front edge.
  auto& camObj = engine::SceneObject::Create("Main Camera");
  camObj.SetTag(render::Camera::kMainCameraTag);
  auto& cam = camObj.AddComponent<render::Camera>();
  cam.backgroundColor = {0.18f, 0.22f, 0.2f, 1};
  cam.fieldOfView = 50;
  // The field grows with the root of the count, to keep the crowd's density roughly even: up to 82
  // characters give 5, and 1000 give ceil(17.4) = 18, which puts the camera at height 14.4 and z
  // -28.8.
  const float spread = std::max(5.0f, std::ceil(std::sqrt(static_cast<float>(opt.count)) * 0.55f));
  camObj.GetTransform().SetPosition({0, spread * 0.8f, -spread * 1.6f});
  camObj.GetTransform().SetLocalEulerAngles({28, 0, 0});
  auto cubes = std::make_shared<render::CommandBuffer>("demo cubes");
  // The camera shares this one buffer for the whole run; the loop records into it again each
  // frame.
  cam.AddCommandBuffer(render::CameraEvent::AfterScene, cubes);

  auto& mngObj = engine::SceneObject::Create("PlayerMng");
  mngObj.AddComponent<korvo::demo::DontDestroy>();
  auto& mng = mngObj.AddComponent<korvo::demo::PlayerMng>();
  mng.m_nSpread = static_cast<int>(spread);
  mng.m_fWalkSpeed = 1.5f;
  mng.m_bShowHurt = true;
  mng.m_fTalkEvery = 1.5f;
  // Keeps a talk wave near six bubbles on average whatever the crowd: 100 characters give one in
  // 16. The floor of 2 also covers small counts, where count / 6 is 0 or 1.
  mng.m_nTalkOneIn = std::max(2, opt.count / 6);
  for (int i = 0; i < opt.count; ++i) mng.AddPlayer();

  korvo::HUDTitleRender& hud = korvo::HUDTitleRender::Instance();
  const float dt = 1.0f / 30;
  // The components start and the late tick is set up in a first, unrecorded frame.
  engine::Engine::Step(dt);
  // Rounds to the nearest frame: 2 seconds give 60, and 0.01 gives 0, raised to 1.
  const int frames = std::max(1, static_cast<int>(opt.seconds * 30 + 0.5));
  bool replaced = false;
  int written = 0;
  for (int f = 0; f < frames; ++f) {
    // With 60 frames the swap comes once, before the step of frame 30. A one-frame run skips it,
    // as 0 >= 0 would otherwise swap at once.
    if (!replaced && f >= frames / 2 && frames > 1) {
      replaced = true;
      mng.DelPlayer();
      for (int i = 0; i < opt.count; ++i) mng.AddPlayer();
    }
    // Taken before the step, so the differences printed below are this frame's additions alone.
    const int numbersBefore = mng.m_nNumbersShown, talksBefore = mng.m_nTalksShown;
    const auto t0 = std::chrono::steady_clock::now();
    engine::Engine::Step(dt);
    const auto t1 = std::chrono::steady_clock::now();
    // Follows the step so the cubes stand where the characters have just walked, and lies outside
    // the timed span.
    mng.RecordCubes(*cubes);

    // Stays empty without --frames or when the capture fails; the summary line then ends after the
    // memory figure.
    std::string png;
    if (!opt.frames.empty()) {
      render::Image img;
      if (renderer.CaptureScreen(img)) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", f);
        png = (std::filesystem::path(opt.frames) / name).string();
        if (img.WritePng(png))
          ++written;
        else
          png = "(not written)";
      }
    }
    const int titles = static_cast<int>(hud.m_HudTitles.size());
    // Null until something has created the renderer, in which case the counts below are 0.
    korvo::HUDNumberRender* numbers =
        engine::Context::Current().SlotIfCreated<korvo::HUDNumberRender>();
    korvo::HUDTalkRender* talks = engine::Context::Current().SlotIfCreated<korvo::HUDTalkRender>();
    const int liveNumbers = numbers ? numbers->LiveCount() : 0;
    const int numberDraws =
        numbers && numbers->CommandBuffer() ? numbers->CommandBuffer()->size() : 0;
    // The list can still hold expired talks, so its size would overstate the bubbles.
    const int bubbles =
        talks ? static_cast<int>(std::count_if(talks->m_TalkList.begin(), talks->m_TalkList.end(),
                                               [](const auto& t) { return !t->Expired(); }))
              : 0;
    const int quads = QuadCount(hud.m_StaticBatcher) + QuadCount(hud.m_DynamicBatcher);
    std::printf(
        "frame %4d  t=%.2fs  titles=%d (static %d, dynamic %d)  quads=%d  draws=%d  "
        "numbers=%d (+%d, %d draws)  bubbles=%d (+%d)  step=%.2fms  hud cpu=%.3fms  "
        "rss=%ldMB%s%s\n",
        f, engine::Time::time(), titles, hud.m_StaticBatcher.TitleCount(),
        hud.m_DynamicBatcher.TitleCount(), quads, hud.DrawCallCount(), liveNumbers,
        mng.m_nNumbersShown - numbersBefore, numberDraws, bubbles, mng.m_nTalksShown - talksBefore,
        std::chrono::duration<double, std::milli>(t1 - t0).count(), hud.m_dLastUpdateMs,
        StatusMb("VmRSS"), png.empty() ? "" : "  ", png.c_str());
  }
  std::printf("peak rss=%ldMB\n", StatusMb("VmHWM"));
  // Flushed so the report comes ahead of the error below when both streams share one destination.
  std::fflush(stdout);
  if (!opt.frames.empty() && written != frames) {
    std::fprintf(stderr, "korvo-hud-demo: wrote %d of %d frames\n", written, frames);
    return 1;
  }
  return 0;
}
