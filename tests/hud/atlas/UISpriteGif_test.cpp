/*
 * Follows animated sprites from configuration to playback. A test builds a configuration with
 * Anim, hands it to the shared manager as an object or as archive bytes, and then lets HUDGif
 * players step through the frames with Update. The configuration has to be set before InitGif,
 * which picks up the frames; players share those frames but keep their own position and time.
 * Decimal parsing is tested separately at the end.
 */
#include "hud/atlas/UISpriteGif.h"

#include <gtest/gtest.h>

#include "hud/atlas/CAtlasMng.h"
#include "serialization/CSerialize.h"
#include "tests/hud/SamplePackage.h"

namespace korvo {
namespace {

// Each pair is a sprite name, or an id written as text, and the time the frame stays before the
// next one. Frames are pushed straight into list->frame, which relies on UIGifXMLList creating
// that container itself.
std::shared_ptr<UIGifXMLList> Anim(int32_t id, std::vector<std::pair<std::string, float>> frames,
                                   int32_t w = 24, int32_t h = 24) {
  auto list = std::make_shared<UIGifXMLList>();
  list->ID = id;
  list->Width = w;
  list->Height = h;
  for (auto& [name, gap] : frames) {
    auto f = std::make_shared<UIGifXMLFrame>();
    f->SpriteName = name;
    f->fNextGapTime = gap;
    list->frame->push_back(f);
  }
  return list;
}

using UISpriteGifTest = test::SamplePackageTest;

// An unknown id is not an error: the player shows sprite 0, and Update reports no change however
// much time passes.
TEST_F(UISpriteGifTest, NothingConfiguredShowsNothing) {
  UISpriteGifManager& mng = UISpriteGifManager::Instance();
  EXPECT_EQ(mng.GetSpriteGifWidth(1), 0);
  EXPECT_EQ(mng.GetSpriteGif(1), nullptr);
  HUDGif gif;
  gif.InitGif(1);
  EXPECT_EQ(gif.GetSpriteID(), 0);
  EXPECT_FALSE(gif.Update(10));
}

// A frame's text is looked up as a sprite name first and read as a decimal id second, so " +12 "
// gives 12. "nope" is neither, and 99999999999 does not fit int32, so both give 0. Such frames
// still take their turn in the animation.
TEST_F(UISpriteGifTest, FramesResolveByNameThenByDecimalIdOnceForAllPlayers) {
  UISpriteGifConfig cfg;
  cfg.gifList->push_back(
      Anim(3, {{"gif_star_0", 0.1f}, {" +12 ", 0.1f}, {"nope", 0.1f}, {"99999999999", 0.1f}}));
  UISpriteGifManager::Instance().SetSpriteCfgConfig(&cfg);
  HUDGif a, b;
  a.InitGif(3);
  b.InitGif(3);
  ASSERT_EQ(a.m_FrameInfo, b.m_FrameInfo);  // shared frames
  const int32_t star = CAtlasMng::instance().SpriteNameToID("gif_star_0");
  ASSERT_NE(star, 0);
  const int32_t want[] = {star, 12, 0, 0};
  for (int32_t w : want) {
    EXPECT_EQ(a.GetSpriteID(), w);
    // A delta of 0.2 exceeds the 0.1 gap, so each call moves on by one frame.
    a.Update(0.2f);
  }
  // Player b has not been updated, so it is still on the first frame although a has gone through
  // all four.
  EXPECT_EQ(b.GetSpriteID(), star);
  b.Update(0.2f);
  EXPECT_EQ(b.GetSpriteID(), 12);
}

// With gaps 0.1 and 0.3, the first 0.15 steps and leaves 0.05. The next makes 0.20, which is below
// 0.3, and the third makes 0.35, which steps, wraps to frame 0 and leaves 0.05 again.
TEST_F(UISpriteGifTest, SteppingCarriesTimeAndStepsOneFramePerCall) {
  UISpriteGifConfig cfg;
  cfg.gifList->push_back(Anim(1, {{"1", 0.1f}, {"2", 0.3f}}));
  cfg.gifList->push_back(Anim(2, {{"1", 0.1f}}));
  UISpriteGifManager::Instance().SetSpriteCfgConfig(&cfg);
  HUDGif gif;
  gif.InitGif(1);
  EXPECT_TRUE(gif.Update(0.15f));
  EXPECT_EQ(gif.m_nCurFrame, 1);
  EXPECT_NEAR(gif.m_fPassTime, 0.05f, 1e-6f);
  EXPECT_FALSE(gif.Update(0.15f));
  EXPECT_TRUE(gif.Update(0.15f));
  EXPECT_EQ(gif.m_nCurFrame, 0);
  EXPECT_NEAR(gif.m_fPassTime, 0.05f, 1e-6f);
  // A huge delta steps one frame only; exactly the gap does not step.
  EXPECT_TRUE(gif.Update(100));
  EXPECT_EQ(gif.m_nCurFrame, 1);
  // A fresh player has no carried time that would count towards the gap.
  HUDGif exact;
  exact.InitGif(1);
  EXPECT_FALSE(exact.Update(0.1f));
  EXPECT_FALSE(exact.Update(std::nanf("")));
  // A single frame never steps.
  HUDGif single;
  single.InitGif(2);
  EXPECT_FALSE(single.Update(5));
  EXPECT_EQ(single.GetSpriteID(), 1);
}

// A new configuration replaces the whole table, but GetMaxGifID is a high-water mark: it still
// gives 9 when the only id left is 2.
TEST_F(UISpriteGifTest, TableReplacementRepeatedIdsAndMaxId) {
  UISpriteGifManager& mng = UISpriteGifManager::Instance();
  UISpriteGifConfig first;
  first.gifList->push_back(Anim(7, {{"1", 1}}, 10, 11));
  first.gifList->push_back(Anim(9, {{"1", 1}}));
  first.gifList->push_back(Anim(7, {{"2", 1}, {"3", 1}}, 30, 31));
  mng.SetSpriteCfgConfig(&first);
  EXPECT_EQ(mng.GetSpriteGifWidth(7), 30);  // the later 7 wins
  EXPECT_EQ(mng.GetSpriteGifHeight(7), 31);
  EXPECT_EQ(mng.GetMaxGifID(), 9);
  HUDGif keeps;
  keeps.InitGif(7);

  UISpriteGifConfig second;
  second.gifList->push_back(Anim(2, {{"5", 1}}));
  mng.SetSpriteCfgConfig(&second);
  EXPECT_FALSE(mng.IsValidGif(7));
  EXPECT_TRUE(mng.IsValidGif(2));
  EXPECT_EQ(mng.GetMaxGifID(), 9);
  EXPECT_EQ(keeps.GetSpriteID(), 2);  // a playing animation keeps its frames
  // The cast selects the configuration overload over the archive one. A null configuration empties
  // the table.
  mng.SetSpriteCfgConfig(static_cast<const UISpriteGifConfig*>(nullptr));
  EXPECT_TRUE(mng.m_SpriteGif.empty());
}

TEST_F(UISpriteGifTest, ConfigurationArchiveRoundTrip) {
  UISpriteGifConfig cfg;
  cfg.gifList->push_back(Anim(4, {{"gif_ring_0", 0.2f}, {"gif_ring_1", 0.25f}}, 20, 22));
  (*cfg.gifList)[0]->frame->at(1)->OffsetY = -3;
  CSerialize out(SerializeType::write);
  cfg.Serialize(out);
  ByteArray bytes = std::make_shared<std::vector<uint8_t>>(
      out.GetBuffer()->begin(), out.GetBuffer()->begin() + out.GetBufferSize());
  // int32 count 1, then ID, Width, Height and the frame count.
  ASSERT_GE(bytes->size(), 20u);
  // These are the low bytes of little-endian int32 values at offsets 0, 4 and 16; Width and Height
  // sit at 8 and 12.
  EXPECT_EQ((*bytes)[0], 1);
  EXPECT_EQ((*bytes)[4], 4);
  EXPECT_EQ((*bytes)[16], 2);

  UISpriteGifManager& mng = UISpriteGifManager::Instance();
  mng.SetSpriteCfgConfig(bytes);
  const UISpriteGif* gif = mng.GetSpriteGif(4);
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->m_nHeight, 22);
  ASSERT_EQ(gif->m_FrameInfo->size(), 2u);
  EXPECT_EQ((*gif->m_FrameInfo)[1].m_nOffsetY, -3);
  EXPECT_FLOAT_EQ((*gif->m_FrameInfo)[1].m_fNextGapTime, 0.25f);

  // A damaged archive (a huge count) reads as an empty table.
  mng.SetSpriteCfgConfig(std::make_shared<std::vector<uint8_t>>(
      std::vector<uint8_t>{0xff, 0xff, 0xff, 0x7f, 1, 2, 3}));
  EXPECT_TRUE(mng.m_SpriteGif.empty());
}

// Blanks around the number and one sign are accepted; inner blanks, a sign alone, a hex prefix and
// empty text are not. The range is lopsided: -2147483648 passes while 2147483648 fails, so a
// parser cannot build the digits in a positive int32 and negate afterwards.
TEST(ParseDecimalInt32Test, Forms) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {{"12", true, 12},
                        {" -7\t", true, -7},
                        {"+0", true, 0},
                        {"2147483647", true, INT32_MAX},
                        {"-2147483648", true, INT32_MIN},
                        {"2147483648", false, 0},
                        {"1 2", false, 0},
                        {"", false, 0},
                        {"-", false, 0},
                        {"0x10", false, 0}};
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(ParseDecimalInt32(c.text, v), c.ok) << c.text;
    // The output value is compared only on success; what a failed parse leaves in it is not fixed
    // here.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace korvo
