/*
 * Feeds small generated PNG, WAV and JSON inputs to the decoders and checks both the decoded
 * values and the errors for damaged input. The good inputs come from the shared test helpers; the
 * bad ones are mostly the same bytes cut short or changed at one position. A failed decode is
 * expected to give a null result and an error text that names the format.
 */
#include <gtest/gtest.h>

#include "platform/assets/AssetDecoder.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/assets/Texture2D.h"
#include "tests/platform/assets/AssetTestSupport.h"

namespace assets {
namespace {

TEST(Texture2DTest, DecodesPngToTopDownRgba) {
  std::string error;
  auto tex = Texture2D::DecodePng(test::MakePng(5, 3), &error);
  ASSERT_TRUE(tex) << error;
  EXPECT_EQ(tex->width(), 5);
  EXPECT_EQ(tex->height(), 3);
  ASSERT_EQ(tex->pixels().size(), 5u * 3 * 4);
  // The index is (2 * 5 + 4) * 4 = 56, the last pixel of the 60-byte image. It is off centre in
  // both directions, so with x in red and y in green a flipped or mirrored image would show other
  // values.
  const uint8_t* p = &tex->pixels()[(2 * 5 + 4) * 4];  // x 4, y 2
  EXPECT_EQ(p[0], 4);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 6);
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(tex->ByteSize(), 60u);
}

TEST(Texture2DTest, DamagedPngIsAnError) {
  auto png = test::MakePng(4, 4);
  // The cases are no data, too little for a signature, and a real PNG cut after 40 bytes.
  std::vector<std::vector<uint8_t>> bad = {{}, {1, 2, 3}, {png.begin(), png.begin() + 40}};
  for (auto& bytes : bad) {
    std::string error;
    EXPECT_FALSE(Texture2D::DecodePng(bytes, &error));
    EXPECT_NE(error.find("Invalid PNG"), std::string::npos);
  }
}

TEST(AudioClipTest, ParsesPcmWav) {
  std::string error;
  auto clip =
      AudioClip::DecodeWav(test::MakeWav(2, 22050, {0, 16384, -32768, 32767, 100, -100}), &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  // Six values in two channels make three frames; samples() counts frames, not single values, and
  // the length follows from it.
  EXPECT_EQ(clip->samples(), 3);
  EXPECT_FLOAT_EQ(clip->length(), 3.0f / 22050.0f);
  // Values are interleaved and divided by 32768: 16384 becomes 0.5 and -32768 exactly -1.
  EXPECT_FLOAT_EQ(clip->data()[1], 0.5f);
  EXPECT_FLOAT_EQ(clip->data()[2], -1.0f);
}

TEST(AudioClipTest, MalformedWavIsAnError) {
  auto good = test::MakeWav(1, 8000, {1, 2, 3});
  // The first 36 bytes hold the RIFF header and the fmt chunk, so the data chunk is missing
  // altogether.
  auto noData = std::vector<uint8_t>(good.begin(), good.begin() + 36);
  auto badChannels = good;
  badChannels[22] = 0;  // channel count 0
  auto hugeFmt = good;
  hugeFmt[16] = 0xff;  // fmt chunk size beyond the file
  for (auto* bytes : {&noData, &badChannels, &hugeFmt}) {
    std::string error;
    EXPECT_FALSE(AudioClip::DecodeWav(*bytes, &error));
    EXPECT_NE(error.find("Invalid WAV"), std::string::npos);
  }
  // A truncated data chunk keeps the whole frames that are there.
  auto truncated = std::vector<uint8_t>(good.begin(), good.end() - 1);
  std::string error;
  auto clip = AudioClip::DecodeWav(truncated, &error);
  ASSERT_TRUE(clip) << error;
  // One lost byte leaves 5 of the 6 data bytes. A mono 16-bit frame takes 2, so two frames remain
  // and the odd byte is dropped.
  EXPECT_EQ(clip->samples(), 2);
}

TEST(AssetDecoderTest, DocumentsMustBeJsonObjects) {
  std::string error;
  std::string text = R"({"name":"Panel"})";
  auto doc = DecodeAsset(AssetKind::Template, "Assets/UI/Panel.template",
                         std::vector<uint8_t>(text.begin(), text.end()), &error);
  // The result comes back as the base type; the cast proves that the kind chose the class.
  ASSERT_TRUE(std::dynamic_pointer_cast<TemplateAsset>(doc)) << error;
  EXPECT_EQ(doc->Name(), "Panel");
  // This is valid JSON, so only the rule that the top level must be an object can refuse it.
  std::string bad = "[1,2]";
  EXPECT_FALSE(DecodeAsset(AssetKind::Scene, "s.scene",
                           std::vector<uint8_t>(bad.begin(), bad.end()), &error));
}

}  // namespace
}  // namespace assets
