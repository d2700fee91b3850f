/*
 * Checks that a font is recognised by extension when its kind is chosen, and by its leading bytes
 * when it is decoded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/assets/AssetDecoder.h"
#include "platform/assets/AssetTypes.h"

namespace assets {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(FontAsset, KindFromTheExtension) {
  // Letter case does not matter, as B.OTF shows.
  for (const char* location : {"Other/Font/a.ttf", "Other/Font/B.OTF", "x/c.ttc"})
    EXPECT_EQ(AssetKindFromLocation(location), AssetKind::Font) << location;
  // The last extension alone decides, so ".ttf.txt" is text.
  EXPECT_EQ(AssetKindFromLocation("Other/Font/a.ttf.txt"), AssetKind::Text);
  EXPECT_EQ(AssetKindName(AssetKind::Font), "Font");
  EXPECT_EQ(ParseAssetKind("Font"), AssetKind::Font);
}

TEST(FontAsset, DecodesFontFilesByTheirFirstBytes) {
  // The first entry gives its length explicitly because it starts with a zero byte; a plain
  // literal would become an empty string. "OTT" is one byte short of a signature.
  const struct {
    std::string bytes;
    bool font;
  } cases[] = {
      {std::string("\x00\x01\x00\x00", 4) + "tables", true},
      {"trueTables", true},
      {"OTTOcff", true},
      {"ttcfcollection", true},
      {"OTT", false},
      {"", false},
      {"<html>not found</html>", false},
  };
  for (const auto& c : cases) {
    auto asset = DecodeAsset(AssetKind::Font, "Assets/Other/Font/Noto.ttf", Bytes(c.bytes));
    EXPECT_EQ(asset.ok(), c.font) << c.bytes;
    if (!asset) {
      EXPECT_EQ(asset.error(), "Invalid Font : not a TrueType or OpenType file");
      continue;
    }
    auto font = std::dynamic_pointer_cast<FontAsset>(asset.value());
    ASSERT_NE(font, nullptr);
    // The sample bytes hold no font name, so "Noto" comes from the location without folder and
    // extension.
    EXPECT_EQ(font->Name(), "Noto");
    // The asset keeps the whole file, signature included.
    EXPECT_EQ(font->bytes(), Bytes(c.bytes));
  }
}

}  // namespace
}  // namespace assets
