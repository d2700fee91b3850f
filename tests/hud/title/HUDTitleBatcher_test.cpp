// The far-to-near order of a title batch: farther titles first, equal distances in the order the
// titles came, a distance that is not a number counted as the nearest.
#include "hud/title/HUDTitleBatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "hud/settings/HudSetting.h"
#include "hud/title/HUDTitleInfo.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "tests/hud/mesh/HudFixture.h"

namespace korvo::test {
namespace {

class HUDTitleBatcherTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    engine::Context::Current().Slot<HudSetting>().InitDefaults();
  }
};

TEST_F(HUDTitleBatcherTest, TitlesSortFarToNearKeepingTiesInOrder) {
  const float nan = std::nanf("");
  // z of each title's character; the camera is at the origin.
  const float zs[] = {3, 9, nan, 3, 20, 9, 1, 3};
  const int expected[] = {4, 1, 5, 0, 3, 7, 6, 2};
  HUDTitleBatcher batch;
  std::vector<std::unique_ptr<HUDTitleInfo>> titles;
  for (float z : zs) {
    auto& obj = engine::SceneObject::Create("c");
    obj.GetTransform().SetPosition({0, 0, z});
    titles.push_back(std::make_unique<HUDTitleInfo>());
    titles.back()->m_tf = &obj.GetTransform();
    titles.back()->m_nTitleID = static_cast<int>(titles.size()) - 1;
    batch.PushTitle(titles.back().get());
  }
  BetterList<int> gone;
  for (int frame = 0; frame < 2; ++frame) {  // the second frame finds the order kept
    batch.UpdateLogic(true, {0, 0, 0}, gone);
    ASSERT_EQ(batch.m_ValidTitles.size, 8);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(batch.m_ValidTitles[i]->m_nTitleID, expected[i]) << i;
      EXPECT_EQ(batch.m_ValidTitles[i]->m_nBatcherIndex, i);
    }
    batch.m_bNeedSort = true;
  }
  EXPECT_EQ(gone.size, 0);
  for (auto& t : titles) batch.EraseTitle(t.get());
}

}  // namespace
}  // namespace korvo::test
