// Lightmap installers, the afterimage trail and the blinking skill icon, on a stepped engine
// with a manual real-time clock.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/Console.h"
#include "platform/engine/Document.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/ui/Image.h"
#include "tests/core/ResourceFixture.h"
#include "tests/support/EngineFixture.h"
#include "ui/AfterImageEffects.h"
#include "ui/LightMapSwitcher.h"
#include "ui/UISkillUseEffect.h"

namespace {

using engine::LogLevel;
using korvo::TextureList;

// Order is kept as given, which matters to tests that pair lists by index or expect them to be
// sorted. The names are the only thing the tests tell textures apart by.
TextureList Textures(std::initializer_list<const char*> names) {
  TextureList list;
  for (const char* n : names) {
    auto t = std::make_shared<render::Texture2D>(1, 1);
    t->SetName(n);
    list.push_back(t);
  }
  return list;
}

// A null texture reads as "-", so an empty lightmap slot fails the comparison with a readable
// value instead of crashing the test.
std::string Name(const std::shared_ptr<render::Texture>& t) {
  return t ? t->name() : "-";
}

class SceneEffectsTest : public korvo::test::EngineTest {
 protected:
  // Real time starts at 100.0 once the clock is installed; the start times and end times in the
  // trail tests are counted from there.
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    clock.Install();
  }
  // One frame of `dt` seconds, real time moving with it.
  void Step(float dt) {
    // The clock moves before the engine steps, so components updated in this frame already read
    // the new real time: a first Step(0.1f) runs at 100.1, not 100.0.
    clock.Advance(dt);
    engine::Engine::Step(dt);
  }
  // Hands back the component on a still inactive object. The caller fills its fields, then
  // activates the object and steps the engine; `out`, if given, receives the same address as the
  // returned reference.
  template <class T>
  T& Add(T** out = nullptr) {
    auto& o = engine::SceneObject::Create("effect");
    o.SetActive(false);  // fields are set before the component starts, as a template does
    auto& c = o.AddComponent<T>();
    if (out) *out = &c;
    return c;
  }
  engine::ManualClock clock{100.0};
};

TEST_F(SceneEffectsTest, MapLightmapPairsColourMapsWithShadowMasks) {
  auto& ok = Add<korvo::MapLightmap>();
  ok.LightTexture = Textures({"c0", "c1"});
  ok.ShadowMaskTexture = Textures({"s0", "s1"});
  ok.Object().SetActive(true);
  Step(0.02f);
  const auto& maps = render::Renderer::Current().lightmaps();
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(Name(maps[1].lightmapColor), "c1");
  EXPECT_EQ(Name(maps[1].shadowMask), "s1");

  // Capture begins after the valid pair is installed, so the error looked for below can only come
  // from the lists of three and two.
  engine::ConsoleCapture console;
  auto& bad = Add<korvo::MapLightmap>();
  bad.LightTexture = Textures({"a", "b", "c"});
  bad.ShadowMaskTexture = Textures({"x", "y"});
  bad.Object().SetActive(true);
  Step(0.02f);
  EXPECT_TRUE(console.Has(LogLevel::Error, "烘培的光照和阴影贴图必须对应!"));
  EXPECT_TRUE(bad.LightMaps.empty());
  EXPECT_EQ(render::Renderer::Current().lightmaps().size(), 2u);  // the earlier ones stay
}

TEST_F(SceneEffectsTest, LightMapSwitcherPairsByNaturalNameOrder) {
  auto& sw = Add<korvo::LightMapSwitcher>();
  // Each list is shuffled differently, so pairing by the given index would fail. Plain string
  // order would fail too, as it puts day_x10 before day_x2.
  sw.DayNear = Textures({"day_x10", "day_x2", "day_x1"});
  sw.DayFar = Textures({"far_x2", "far_x1", "far_x10"});
  sw.NightNear = Textures({"night_10", "night_9"});
  sw.NightFar = Textures({"nfar_9", "nfar_10"});
  sw.Object().SetActive(true);
  Step(0.02f);
  const auto& day = render::Renderer::Current().lightmaps();
  ASSERT_EQ(day.size(), 3u);
  const char* wantDir[] = {"day_x1", "day_x2", "day_x10"};
  const char* wantColour[] = {"far_x1", "far_x2", "far_x10"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Name(day[i].lightmapDir), wantDir[i]);
    EXPECT_EQ(Name(day[i].lightmapColor), wantColour[i]);
  }
  // No Step follows: the switch has to replace the renderer's lightmaps within the call itself.
  sw.SetToNight();
  const auto& night = render::Renderer::Current().lightmaps();
  ASSERT_EQ(night.size(), 2u);
  EXPECT_EQ(Name(night[0].lightmapDir), "night_9");
  EXPECT_EQ(Name(night[0].lightmapColor), "nfar_9");
  sw.SetToDay();
  // Index 2 exists only in the day set, since night has two pairs, so reading it shows that the
  // whole day set is back.
  EXPECT_EQ(Name(render::Renderer::Current().lightmaps()[2].lightmapDir), "day_x10");
}

TEST_F(SceneEffectsTest, LightMapSwitcherRefusesUnequalLists) {
  // The first case has unequal day lists, two against one. In the second the day lists match and
  // only the night ones differ, yet the day maps must stay empty as well, so one bad pair refuses
  // both sets.
  struct Case {
    TextureList dayNear, dayFar, nightNear, nightFar;
  };
  const Case cases[] = {
      {Textures({"a", "b"}), Textures({"c"}), {}, {}},
      {Textures({"a"}), Textures({"c"}), Textures({"n"}), {}},
  };
  for (const Case& c : cases) {
    engine::ConsoleCapture console;
    auto& sw = Add<korvo::LightMapSwitcher>();
    sw.DayNear = c.dayNear;
    sw.DayFar = c.dayFar;
    sw.NightNear = c.nightNear;
    sw.NightFar = c.nightFar;
    sw.Object().SetActive(true);
    Step(0.02f);
    EXPECT_TRUE(console.Has(LogLevel::Error, korvo::LightMapSwitcher::kMismatch));
    EXPECT_TRUE(sw.dayLightMaps.empty());
    EXPECT_EQ(Name(sw.DayNear[0]), Name(c.dayNear[0]));  // left unsorted
  }
  EXPECT_TRUE(render::Renderer::Current().lightmaps().empty());
}

// Lightmap textures authored in a template document, by their package locations: decoded into
// engine textures named after their files, paired and installed when first enabled. A location
// that does not load leaves that field as it was.
class AuthoredLightmapTest : public korvo::test::ResourceFixture {
 protected:
  void SetUp() override {
    for (const char* name : {"Day-2", "Day-10", "Dir-10", "Dir-2", "Mask-0"})
      assets::test::WriteFile(dir_.path() / "content" / Map(name), assets::test::MakePng(2, 2));
    ResourceFixture::SetUp();
  }
  static std::string Map(const std::string& name) {
    return korvo::test::Loc("Scene/Lightmaps/" + name + ".png");
  }
};

TEST_F(AuthoredLightmapTest, TextureListsComeFromTheDocument) {
  engine::ConsoleCapture console;
  const engine::Json doc = {
      {"name", "lit"},
      {"components",
       {{{"type", "MapLightmap"},
         {"fields", {{"LightTexture", {Map("Day-2")}}, {"ShadowMaskTexture", {Map("Mask-0")}}}}},
        {{"type", "LightMapSwitcher"},
         {"fields",
          {{"DayNear", {Map("Dir-10"), Map("Dir-2")}},
           {"DayFar", {Map("Day-2"), Map("Day-10")}},
           {"NightNear", {Map("Dir-2"), nullptr}},
           {"NightFar", {Map("Day-2"), nullptr}}}}}}}};
  engine::SceneObject* lit = engine::Instantiate(doc);
  ASSERT_NE(lit, nullptr);
  auto* map = lit->GetComponent<korvo::MapLightmap>();
  auto* sw = lit->GetComponent<korvo::LightMapSwitcher>();
  ASSERT_TRUE(map && sw);
  ASSERT_EQ(map->LightTexture.size(), 1u);
  EXPECT_EQ(Name(map->LightTexture[0]), "Day-2");
  EXPECT_EQ(map->LightTexture[0]->width(), 2);
  ASSERT_EQ(sw->NightFar.size(), 2u);
  EXPECT_EQ(sw->NightFar[1], nullptr);
  EXPECT_LE(Refs("Scene/Lightmaps/Day-2.png"), 0);  // the pixels were copied, the load given back
  EXPECT_TRUE(console.Lines(LogLevel::Warning).empty());

  Step();  // first enable: installed, the switcher's day set paired by natural name order
  ASSERT_EQ(map->LightMaps.size(), 1u);
  EXPECT_EQ(Name(map->LightMaps[0].shadowMask), "Mask-0");
  ASSERT_EQ(sw->dayLightMaps.size(), 2u);
  EXPECT_EQ(Name(sw->dayLightMaps[0].lightmapDir), "Dir-2");
  EXPECT_EQ(Name(sw->dayLightMaps[0].lightmapColor), "Day-2");
  EXPECT_EQ(Name(sw->dayLightMaps[1].lightmapDir), "Dir-10");

  const engine::Json broken = {
      {"name", "broken"},
      {"components",
       {{{"type", "MapLightmap"},
         {"fields",
          {{"LightTexture", {Map("Day-2"), Map("Missing")}}, {"ShadowMaskTexture", 7}}}}}}};
  engine::SceneObject* b = engine::Instantiate(broken);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->GetComponent<korvo::MapLightmap>()->LightTexture.empty());
  EXPECT_TRUE(console.Contains("Missing.png\" does not load"));
  EXPECT_TRUE(console.Contains("Field \"LightTexture\" of MapLightmap on \"broken\""));
  EXPECT_TRUE(console.Contains("Field \"ShadowMaskTexture\" of MapLightmap on \"broken\""));
}

// A subclass of the pointer-over-object base that records what the engine calls.
class Clickable : public korvo::MouseEventBehaviour {
 public:
  std::vector<std::string>* log = nullptr;
  void OnMouseDown() override { Note("down"); }
  void OnMouseUp() override { Note("up"); }
  void OnMouseEnter() override { Note("enter"); }
  void OnMouseExit() override { Note("exit"); }

 private:
  void Note(const char* what) { log->push_back(Object().name() + " " + what); }
};

// Boxes under a main camera looking at them: the nearest renderer's bounds under the pointer is
// the object the engine calls, through mouse and touch input injected into the engine.
TEST_F(SceneEffectsTest, PointerOverObjectHandlersFollowTheCameraRay) {
  engine::Screen::SetSize(200, 200);
  auto& camObject = engine::SceneObject::Create("camera");
  camObject.SetTag(render::Camera::kMainCameraTag);
  camObject.GetTransform().SetPosition({0, 0, -10});
  auto& camera = camObject.AddComponent<render::Camera>();
  camera.SetScreenSize(200, 200);  // for the test's own screen points
  auto box = std::make_shared<render::Mesh>("box");
  std::vector<engine::Vector3> corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
  box->SetVertices(corners);
  std::vector<std::string> log;
  auto make = [&](const char* name, engine::Vector3 at, bool handler) -> engine::SceneObject& {
    auto& o = engine::SceneObject::Create(name);
    o.GetTransform().SetPosition(at);
    o.AddComponent<render::SkinnedMeshRenderer>().sharedMesh = box;
    if (handler) o.AddComponent<Clickable>().log = &log;
    return o;
  };
  make("near", {0, 0, 0}, true);
  make("far", {0, 0, 5}, true);  // behind "near" on the camera's axis
  make("side", {4, 0, 0}, true);
  make("wall", {-4, 0, -2}, false);  // no handlers, but in front of "hidden"
  make("hidden", {-4, 0, 2}, true);
  auto screen = [&](engine::Vector3 world) {
    const engine::Vector3 p = camera.WorldToScreenPoint(world);
    EXPECT_GT(p.z, 0) << "behind the camera";
    return engine::Vector2{p.x, p.y};
  };
  auto frame = [&] { Step(0.02f); };

  engine::Input::SetMousePosition(screen({0, 0, 0}));
  frame();
  engine::Input::SetMouseButton(0, true);
  frame();
  engine::Input::SetMousePosition(screen({4, 0, 0}));  // moves off while held
  frame();
  engine::Input::SetMouseButton(0, false);  // released over "side": the press's object gets it
  frame();
  engine::Input::SetMouseButton(1, true);  // not the primary button
  frame();
  engine::Input::SetMousePosition(screen({-4, 0, 0}));  // the wall hides "hidden"
  frame();
  EXPECT_EQ(log, (std::vector<std::string>{"near enter", "near down", "near exit", "side enter",
                                           "near up", "side exit"}));

  log.clear();
  engine::Input::SetMouseButton(1, false);
  const engine::Vector2 side = screen({4, 0, 0});
  engine::Input::SetTouches({{0, side, {}, engine::TouchPhase::Began}});
  frame();
  engine::Input::SetTouches({{0, side, {}, engine::TouchPhase::Ended}});
  frame();
  frame();  // the touch is gone: the mouse, over the wall, is the pointer again
  EXPECT_EQ(log, (std::vector<std::string>{"side enter", "side down", "side up", "side exit"}));

  log.clear();  // a camera that does not see the layer finds nothing there
  camera.cullingMask = ~1u;
  engine::Input::SetMousePosition(screen({0, 0, 0}));
  frame();
  EXPECT_TRUE(log.empty());
}

TEST_F(SceneEffectsTest, SkillIconRampsOnGameTimeAndSnapsOnRealTime) {
  // At scale 1 the alpha moves 0.25 per frame, reaching 0 at 0.5 s and 1 again at 1.0 s, just
  // where the snaps fall. At scale 0 only the snaps remain: 1 for three frames, 0 from the fourth,
  // 1 from the eighth.
  struct Case {
    float timeScale;
    std::vector<float> alphas;  // after each 0.125 s frame
  };
  const Case cases[] = {
      {1, {0.75f, 0.5f, 0.25f, 0, 0.25f, 0.5f, 0.75f, 1, 0.75f}},
      {0, {1, 1, 1, 0, 0, 0, 0, 1, 1}},  // paused: no ramp, still snaps every 0.5 s
  };
  for (const Case& c : cases) {
    engine::Time::SetTimeScale(c.timeScale);
    korvo::UISkillUseEffect* blink = nullptr;
    auto& icon = Add<korvo::UISkillUseEffect>(&blink);
    // The image must be on the object before activation, because the effect looks for it when
    // first enabled.
    auto& img = icon.Object().AddComponent<ui::Image>();
    icon.Object().SetActive(true);
    // A zero-length step lets the component start without moving either clock, so the first
    // measured frame ends exactly 0.125 s into the cycle.
    Step(0);  // first enable takes the image
    for (size_t i = 0; i < c.alphas.size(); ++i) {
      Step(0.125f);
      EXPECT_NEAR(img.color().a, c.alphas[i], 1e-4) << "scale " << c.timeScale << " frame " << i;
    }
    icon.Object().SetActive(false);
  }
}

// A character strip of 8 x 24 world units with one bone per row end; the trail copies it.
struct Character {
  engine::SceneObject* object = nullptr;
  render::SkinnedMeshRenderer* skin = nullptr;
  korvo::AfterImageEffects* trail = nullptr;
};

Character MakeCharacter(const std::shared_ptr<render::Material>& material) {
  Character c;
  c.object = &engine::SceneObject::Create("hero");
  // Kept inactive until the mesh, the material and the trail are all in place, so no component
  // starts on a half-built character.
  c.object->SetActive(false);
  auto mesh = std::make_shared<render::Mesh>("hero");
  const engine::Vector3 p[4] = {{0, 0, 0}, {8, 0, 0}, {8, 24, 0}, {0, 24, 0}};
  const int32_t idx[6] = {0, 1, 2, 0, 2, 3};
  mesh->SetVertices(p);
  mesh->SetTriangles(idx);
  c.skin = &c.object->AddComponent<render::SkinnedMeshRenderer>();
  c.skin->sharedMesh = mesh;
  c.skin->sharedMaterial = material;
  c.trail = &c.object->AddComponent<korvo::AfterImageEffects>();
  c.object->SetActive(true);
  return c;
}

TEST_F(SceneEffectsTest, TrailCopiesFadeOnTheirOwnAndOutliveTheTrail) {
  auto material = std::make_shared<render::Material>(
      render::Renderer::Current().shaders().Find(render::Renderer::kDefaultShader));
  engine::SceneObject::Create("camera").AddComponent<render::Camera>();
  Character hero = MakeCharacter(material);
  korvo::AfterImageEffects& trail = *hero.trail;
  trail.Open(0.5f);
  // A weak pointer watches the first baked mesh without keeping it alive, so its expiry shows that
  // nothing else still holds it.
  std::weak_ptr<render::Mesh> firstMesh;
  int drawnInClosingFrame = -1;
  float lastCopyTime = 0;
  // Forty frames make 2 s: 0.5 s with the trail open, 1 s for the last copy to fade, and some to
  // spare.
  for (int frame = 0; frame < 40; ++frame) {
    // Read before the step, so that the one frame in which the trail closes shows up as open
    // before and closed after.
    const bool wasOpen = trail._OpenAfterImage;
    Step(0.05f);
    // An unset weak pointer also counts as expired, so the frame limit is what stops a later copy
    // from being picked up once the first has gone.
    if (firstMesh.expired() && !trail._AfterImageList.empty() && frame < 2)
      firstMesh = trail._AfterImageList.front()._Mesh;
    // The newest copy is at the back. The value outlives the list, so after the loop it still
    // holds the time of the last bake.
    if (!trail._AfterImageList.empty()) lastCopyTime = trail._AfterImageList.back()._StartTime;
    if (wasOpen && !trail._OpenAfterImage)
      drawnInClosingFrame = render::Renderer::Current().drawCount();
    // Older copies are fainter: each has its own alpha.
    for (size_t i = 1; i < trail._AfterImageList.size(); ++i)
      EXPECT_LT(trail._AfterImageList[i - 1]._Alpha, trail._AfterImageList[i]._Alpha);
  }
  // Copies every 0.05 s while open (0.5 s), one per frame at most.
  EXPECT_NEAR(lastCopyTime, 100.5f, 0.051f);
  // The character alone would be one draw. The initial -1 also fails here if the trail never
  // closed.
  ASSERT_GT(drawnInClosingFrame, 1);           // live copies plus the character in that frame
  EXPECT_TRUE(trail._AfterImageList.empty());  // all expired 1 s after their bake
  EXPECT_TRUE(firstMesh.expired());            // the baked mesh went with its copy
  // The character's own material was never tinted.
  EXPECT_FALSE(hero.skin->material()->HasProperty("_Color"));
  EXPECT_FLOAT_EQ(trail._AfterImageColor.r, 1);
}

TEST_F(SceneEffectsTest, ACopyExpiringMidListLeavesTheNextOneDrawnThatFrame) {
  auto material = std::make_shared<render::Material>(
      render::Renderer::Current().shaders().Find(render::Renderer::kDefaultShader));
  Character hero = MakeCharacter(material);
  korvo::AfterImageEffects& trail = *hero.trail;
  // The copies are placed by hand and the trail is never opened, so no baked ones join them. They
  // are not in age order: the oldest is last, so expiry has to be judged entry by entry.
  trail._AfterImageList.push_back({std::make_shared<render::Mesh>(), material, {}, 1, 99.0f, 1});
  trail._AfterImageList.push_back({std::make_shared<render::Mesh>(), material, {}, 1, 99.9f, 1});
  trail._AfterImageList.push_back({std::make_shared<render::Mesh>(), material, {}, 1, 98.0f, 1});
  Step(0.1f);  // real time 100.1: the first and the last have expired
  ASSERT_EQ(trail._AfterImageList.size(), 1u);
  // The survivor is 0.2 s into a life of 1 s, hence 1 - 0.2 = 0.8. Removing the first entry shifts
  // this one to index 0; a loop that then moved on would skip it and leave its alpha at 1.
  EXPECT_NEAR(trail._AfterImageList[0]._Alpha, 0.8f, 1e-4);
}

TEST_F(SceneEffectsTest, TrailPictureFadesBehindTheMovingCharacter) {
  render::Renderer& r = render::Renderer::Current();
  if (!r.available()) GTEST_SKIP() << r.unavailableReason();
  constexpr int kW = 160, kH = 40;
  r.SetScreenSize(kW, kH);
  auto& camObject = engine::SceneObject::Create("camera");
  camObject.GetTransform().SetPosition({kW / 2.0f, kH / 2.0f, -10});
  auto& cam = camObject.AddComponent<render::Camera>();
  cam.orthographic = true;
  // Half the height in world units, so the 160 x 40 view maps one unit to one pixel. With the
  // camera at (80, 20), world x is also the pixel column.
  cam.orthographicSize = kH / 2.0f;
  cam.backgroundColor = {0, 0, 0, 1};
  auto material =
      std::make_shared<render::Material>(r.shaders().Find(render::Renderer::kDefaultShader));
  Character hero = MakeCharacter(material);
  // Two frames of 0.05 s per copy, at 10 units a frame, give the spacing of 20 units sampled
  // below.
  hero.trail->_IntervalTime = 0.1f;
  hero.trail->_AfterImageColor = {0.3f, 0.8f, 1, 1};
  // Longer than the 0.75 s the test runs, so the trail is still open at the capture and no copy
  // has reached the end of its 1 s life.
  hero.trail->Open(2);
  float x = 4;
  hero.object->GetTransform().SetPosition({x, 8, 0});
  for (int frame = 0; frame < 14; ++frame) {
    Step(0.05f);
    // Moved after the step, so each frame bakes and draws at the place set before it. The loop
    // ends with x at 4 + 14 * 10 = 144.
    x += 10;
    hero.object->GetTransform().SetPosition({x, 8, 0});
  }
  Step(0.05f);  // draws the copies and the character at its last place
  render::Image img;
  ASSERT_TRUE(r.CaptureScreen(img));
  const auto dir = std::filesystem::path(KORVO_BINARY_DIR) / "render-out";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(img.WritePng((dir / "afterimage_trail.png").string()));
  // Copies sit every 20 units; the older the copy, the darker its blue on black.
  std::vector<int> blues;
  // A copy baked at x 14 covers 14 to 22, so column 18 is its middle; the seven samples run from
  // there to 138, oldest first, and stop short of the character at 144.
  for (int cx = 18; cx < 144; cx += 20) blues.push_back(img.At(cx, kH / 2).b);
  for (size_t i = 1; i < blues.size(); ++i) EXPECT_LT(blues[i - 1], blues[i]) << i;
  EXPECT_GT(blues.front(), 0);
  // Column 148 is the middle of the character. The trail colour has red 0.3, so full red could not
  // come from a tinted draw.
  EXPECT_EQ(img.At(x + 4, kH / 2).r, 255);  // the character itself stays untinted white
}

}  // namespace
