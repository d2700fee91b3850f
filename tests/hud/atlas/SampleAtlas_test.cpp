/*
 * Loads the real sample package and checks that the shared atlas registry fills itself from it on
 * first use and lives in the current engine context, so that a new context starts with a new
 * registry.
 */
#include <gtest/gtest.h>

#include "hud/atlas/CAtlasMng.h"
#include "tests/hud/SamplePackage.h"

namespace korvo {
namespace {

using SampleAtlasTest = test::SamplePackageTest;

TEST_F(SampleAtlasTest, InstanceLoadsTheAtlasFileOfThePackageOncePerContext) {
  CAtlasMng& mng = CAtlasMng::instance();
  EXPECT_EQ(&mng, engine::Context::Current().SlotIfCreated<CAtlasMng>());
  EXPECT_EQ(&CAtlasMng::instance(), &mng);
  int32_t atlas = mng.AtlasNameToID("ui_main");
  ASSERT_EQ(atlas, 1);
  int32_t seven = mng.SpriteNameToID("white7");
  ASSERT_NE(seven, 0);
  EXPECT_EQ(mng.GetAtlasIDBySpriteID(seven), atlas);
  EXPECT_EQ(mng.GetAtlasByID(atlas)->m_szShaderName, "Unlit/Transparent Colored MainAlpha");
}

TEST(SampleAtlasContextTest, RegistryEndsWithItsContext) {
  {
    test::ScopedContext context;
    // The package must be open before the first instance() call, since the registry loads its
    // atlas file just once per context.
    test::OpenPackage(test::kSamplePackage);
    EXPECT_NE(CAtlasMng::instance().SpriteNameToID("white0"), 0);
  }
  test::ScopedContext context;  // no package: an empty registry
  EXPECT_EQ(CAtlasMng::instance().SpriteNameToID("white0"), 0);
  EXPECT_EQ(CAtlasMng::instance().GetAtlasByID(1), nullptr);
}

}  // namespace
}  // namespace korvo
