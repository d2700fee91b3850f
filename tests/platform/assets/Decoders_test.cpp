/*
 * Decodes small in-memory PNG, WAV and JSON inputs and checks both what comes out and which error
 * comes back. Valid inputs are checked for their sizes and a few chosen values, broken ones for a
 * failure whose text names the format. Each test asserts on the result before it reads the value
 * or the error, so a wrong outcome ends the test there.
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
  auto texResult = Texture2D::DecodePng(test::MakePng(5, 3));
  ASSERT_TRUE(texResult) << texResult.error();
  auto tex = std::move(texResult).value();
  EXPECT_EQ(tex->width(), 5);
  EXPECT_EQ(tex->height(), 3);
  ASSERT_EQ(tex->pixels().size(), 5u * 3 * 4);
  // The offset is (2 * 5 + 4) * 4 = 56, the first byte of the last of 15 pixels. Because this is
  // the last row and width differs from height, a flipped row order or a wrong stride would read
  // another pixel.
  const uint8_t* p = &tex->pixels()[(2 * 5 + 4) * 4];  // x 4, y 2
  EXPECT_EQ(p[0], 4);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 6);
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(tex->ByteSize(), 60u);
}

TEST(Texture2DTest, DamagedPngIsAnError) {
  auto png = test::MakePng(4, 4);
  // Empty input, input shorter than the 8-byte PNG signature, and a real file cut off: signature
  // (8) plus IHDR chunk (25) is 33 bytes, so 40 ends inside the next chunk.
  std::vector<std::vector<uint8_t>> bad = {{}, {1, 2, 3}, {png.begin(), png.begin() + 40}};
  for (auto& bytes : bad) {
    auto refused = Texture2D::DecodePng(bytes);
    ASSERT_FALSE(refused);
    const std::string& error = refused.error();
    EXPECT_NE(error.find("Invalid PNG"), std::string::npos);
  }
}

TEST(AudioClipTest, ParsesPcmWav) {
  // Six interleaved values over two channels give three frames; samples() counts frames, not
  // values.
  auto clipResult =
      AudioClip::DecodeWav(test::MakeWav(2, 22050, {0, 16384, -32768, 32767, 100, -100}));
  ASSERT_TRUE(clipResult) << clipResult.error();
  auto clip = std::move(clipResult).value();
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_EQ(clip->samples(), 3);
  EXPECT_FLOAT_EQ(clip->length(), 3.0f / 22050.0f);
  // 16-bit values are scaled by 1/32768: 16384 becomes 0.5 and -32768 becomes -1.0. Index 1 is the
  // second channel of the first frame, index 2 the first channel of the second.
  EXPECT_FLOAT_EQ(clip->data()[1], 0.5f);
  EXPECT_FLOAT_EQ(clip->data()[2], -1.0f);
}

TEST(AudioClipTest, MalformedWavIsAnError) {
  auto good = test::MakeWav(1, 8000, {1, 2, 3});
  // 36 bytes hold the 12-byte RIFF header and the 24-byte fmt chunk, so the file ends where the
  // data chunk would start.
  auto noData = std::vector<uint8_t>(good.begin(), good.begin() + 36);
  auto badChannels = good;
  badChannels[22] = 0;  // channel count 0
  auto hugeFmt = good;
  hugeFmt[16] = 0xff;  // fmt chunk size beyond the file
  for (auto* bytes : {&noData, &badChannels, &hugeFmt}) {
    auto refused = AudioClip::DecodeWav(*bytes);
    ASSERT_FALSE(refused);
    const std::string& error = refused.error();
    EXPECT_NE(error.find("Invalid WAV"), std::string::npos);
  }
  // A truncated data chunk keeps the whole frames that are there.
  auto truncated = std::vector<uint8_t>(good.begin(), good.end() - 1);
  // Three mono 16-bit samples take 6 bytes; with 5 left, two are whole and the odd byte is
  // dropped.
  auto clipResult = AudioClip::DecodeWav(truncated);
  ASSERT_TRUE(clipResult) << clipResult.error();
  auto clip = std::move(clipResult).value();
  EXPECT_EQ(clip->samples(), 2);
}

TEST(AssetDecoderTest, DocumentsMustBeJsonObjects) {
  std::string text = R"({"name":"Panel"})";
  auto decoded = DecodeAsset(AssetKind::Template, "Assets/UI/Panel.template",
                             std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(decoded) << decoded.error();
  auto doc = decoded.value();
  ASSERT_TRUE(std::dynamic_pointer_cast<TemplateAsset>(doc));
  EXPECT_EQ(doc->Name(), "Panel");
  // Well-formed JSON with an array at the top, so it is the shape that gets refused, not the
  // syntax.
  std::string bad = "[1,2]";
  auto refused =
      DecodeAsset(AssetKind::Scene, "s.scene", std::vector<uint8_t>(bad.begin(), bad.end()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Invalid Scene document : not a JSON object");
}

}  // namespace
}  // namespace assets
