// The boot scene's agreement panel drawn for real: the SDK facade's consent text with its four
// links, coloured and underlined, and a click on a link's glyphs answered through the facade.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "apps/korvo-boot/UserAgreeButtons.h"
#include "platform/engine/Console.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Raycast.h"
#include "tests/startup/BootSceneFixture.h"
#include "ui/TextClickLink.h"

namespace {

using korvo::TextClickLink;

class AgreementPanelTest : public korvo::test::BootSceneTest {};

TEST_F(AgreementPanelTest, ConsentLinksAreDrawnAndAnswerClicksWithTheirNumber) {
  TextClickLink::RegisterType();
  korvo::bootapp::UserAgreeButtons::RegisterType();
  render::Renderer& r = render::Renderer::Current();
  ASSERT_TRUE(r.available()) << r.unavailableReason();
  r.SetScreenSize(540, 960);
  engine::SceneObject::Create("clear camera").AddComponent<render::Camera>();
  std::vector<std::string> lines;
  auto sink = engine::Console::AddSink(
      [&](engine::LogLevel, const std::string& line) { lines.push_back(line); });

  StartServer();  // the facade's version request answered: no dialog over the panel
  LoadBootScene();
  ASSERT_TRUE(view_->_UserAgree);
  view_->_UserAgree->SetActive(true);
  engine::Engine::Step(1.0f / 60);
  engine::Engine::Step(1.0f / 60);
  render::Image img;
  ASSERT_TRUE(r.CaptureScreen(img));
  const auto out = std::filesystem::path(KORVO_BINARY_DIR) / "ui-out";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(img.WritePng((out / "agreement-panel.png").string()));

  ASSERT_TRUE(view_->m_TextClickLink);
  auto* links = view_->m_TextClickLink->GetComponent<TextClickLink>();
  ASSERT_NE(links, nullptr);
  EXPECT_NE(links->text().find("<link=0>《用户协议》</link>"), std::string::npos);
  ASSERT_EQ(links->m_HrefInfos.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(links->m_HrefInfos[i].name, std::to_string(i));
    EXPECT_FALSE(links->m_HrefInfos[i].boxes.empty()) << i;
  }
  // The links' colour shows on the panel.
  const engine::Color32 link = links->m_LinkColor;
  auto linkInk = img.BoundsWhere([link](engine::Color32 c) {
    return std::abs(c.r - link.r) < 40 && std::abs(c.g - link.g) < 40 &&
           std::abs(c.b - link.b) < 40;
  });
  EXPECT_GT(linkInk.count, 200);

  // A click at the middle of link 2's first box, in screen pixels.
  const engine::Rect box = links->m_HrefInfos[2].boxes[0];
  const engine::Vector3 world =
      links->GetTransform().TransformPoint({box.center().x, box.center().y, 0});
  ui::Graphic* hit = ui::RaycastTopmost({world.x, world.y});
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Object().name(), "Content");
  ui::EventSystem::PointerDownAt({world.x, world.y});
  ui::EventSystem::PointerUpAt({world.x, world.y});
  bool answered = false;
  for (const std::string& l : lines) answered |= l.find("打开用户协议:2") != std::string::npos;
  EXPECT_TRUE(answered);
}

}  // namespace
