/*
 * Exercises the immediate-mode GUI without a window. Items issued between BeginFrame and EndFrame
 * are recorded in a list and turned into Dear ImGui draw data. Clicks are injected and take effect
 * in the following pass. The last test lets engine steps drive the pass instead of opening and
 * closing it by hand.
 */
#include "platform/engine/ImmediateGui.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

using ImmediateGuiTest = korvo::test::EngineTest;

TEST_F(ImmediateGuiTest, RecordsAPassAndBuildsItsGeometryHeadless) {
  // Before the first pass there is no draw data, so callers have to expect null.
  EXPECT_EQ(ImmediateGui::DrawData(), nullptr);
  ImmediateGui::BeginFrame();
  ImmediateGui::Label(Rect(0, 400, 200, 400), "FPS:60", GuiStyle{Color::white(), 40, false});
  EXPECT_FALSE(ImmediateGui::Button(Rect(10, 10, 100, 30), "OK"));
  ImmediateGui::EndFrame();

  ASSERT_EQ(ImmediateGui::Drawn().size(), 2u);
  EXPECT_EQ(ImmediateGui::Drawn()[0].kind, GuiItem::Kind::Label);
  EXPECT_EQ(ImmediateGui::Drawn()[0].text, "FPS:60");
  EXPECT_EQ(ImmediateGui::Drawn()[0].style.fontSize, 40);
  EXPECT_EQ(ImmediateGui::Drawn()[1].kind, GuiItem::Kind::Button);
  const ImDrawData* data = ImmediateGui::DrawData();
  ASSERT_NE(data, nullptr);
  EXPECT_GT(data->TotalVtxCount, 0);

  // The next pass starts empty.
  ImmediateGui::BeginFrame();
  EXPECT_TRUE(ImmediateGui::Drawn().empty());
  ImmediateGui::EndFrame();
}

TEST_F(ImmediateGuiTest, AClickPressesTheButtonUnderItInTheNextPassOnly) {
  // The point lies inside the button spanning x 10 to 110 and y 10 to 40, and left of the one
  // starting at x 200. The first button that contains it uses it up, so the third one gets
  // nothing.
  ImmediateGui::Click(Vector2(50, 20));
  ImmediateGui::BeginFrame();
  EXPECT_FALSE(ImmediateGui::Button(Rect(200, 10, 100, 30), "Other"));
  EXPECT_TRUE(ImmediateGui::Button(Rect(10, 10, 100, 30), "OK"));
  EXPECT_FALSE(ImmediateGui::Button(Rect(10, 10, 100, 30), "Same place"));  // one click, one press
  ImmediateGui::EndFrame();

  ImmediateGui::BeginFrame();
  EXPECT_FALSE(ImmediateGui::Button(Rect(10, 10, 100, 30), "OK"));
  ImmediateGui::EndFrame();
}

struct GuiUser : Component {
  int frames = 0;
  void OnGui() override {
    ImmediateGui::Label(Rect(0, 0, 100, 20), "frame " + std::to_string(++frames));
  }
};

TEST_F(ImmediateGuiTest, InstalledPassFollowsTheEngineFrames) {
  ImmediateGui::Install();
  SceneObject::Create("gui").AddComponent<GuiUser>();
  Engine::Step(0.016f);
  Engine::Step(0.016f);
  // One item after two steps means that each pass replaces the former one, and the count in the
  // text shows that OnGui ran once per frame.
  ASSERT_EQ(ImmediateGui::Drawn().size(), 1u);
  EXPECT_EQ(ImmediateGui::Drawn()[0].text, "frame 2");
  EXPECT_NE(ImmediateGui::DrawData(), nullptr);
}

}  // namespace
}  // namespace engine
