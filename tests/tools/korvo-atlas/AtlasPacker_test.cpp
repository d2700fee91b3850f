/*
 * Runs PackAtlas on the sample sprites and on small folders made for one test, then checks what it
 * wrote. The config file is read back through CAtlasMng, the textures are decoded and compared by
 * pixels, and the sprite rectangles in PackResult tell where in the texture to look. The last test
 * ends with a table of faulty inputs, each of which has to fail with its own message and leave no
 * config file. Output goes to temporary folders, so the packaged atlas is only read.
 */
#include "tools/korvo-atlas/AtlasPacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "hud/atlas/CAtlasMng.h"
#include "platform/assets/Texture2D.h"
#include "platform/render/Image.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"

namespace korvo {
namespace {

namespace fs = std::filesystem;

const fs::path kSprites = fs::path(KORVO_SOURCE_DIR) / "content/hud/sprites";
const fs::path kPackaged =
    fs::path(KORVO_SOURCE_DIR) / "content/package/Assets/HotUpdateResources/Other/HUD/Atlas";

std::vector<uint8_t> Bytes(const fs::path& file) {
  std::string s = testsupport::ReadFile(file);
  return {s.begin(), s.end()};
}

// Returns void because ASSERT_TRUE needs that; a failed assertion leaves only this helper, and the
// calling test goes on.
void WriteSprite(const fs::path& file, int w, int h, engine::Color32 c) {
  render::Image img(w, h, c);
  ASSERT_TRUE(img.WritePng(file.string()));
}

// A folder setter with one 8 x 8 sprite "s" and the given "Words" object.
std::function<void(const fs::path&)> WithWords(std::string words) {
  // words is captured by value, as the setter runs only later, when the case loop calls it.
  return [words](const fs::path& d) {
    WriteSprite(d / "s.png", 8, 8, {});
    testsupport::WriteFile(d / "atlas.json", "{\"Words\": " + words + "}");
  };
}

using AtlasPackerTest = test::EngineTest;

// The sample package's atlas is what the tool makes of the sample sprites, byte for byte.
TEST_F(AtlasPackerTest, SamplePackageAtlasMatchesItsSources) {
  testsupport::TempDir out;
  atlas::PackResult r = atlas::PackAtlas({kSprites, out.Path()});
  ASSERT_TRUE(r.ok) << r.error;
  const std::string stale =
      " is stale: run korvo-atlas --sprites content/hud/sprites --out " + kPackaged.string();
  EXPECT_EQ(Bytes(out / "assets_all.bytes"), Bytes(kPackaged / "assets_all.bytes")) << stale;
  // Textures by their pixels: the PNG encoder's bytes may differ between library versions.
  for (const char* f : {"ui_main.png", "ui_main_alpha.png"}) {
    auto madePng = assets::Texture2D::DecodePng(Bytes(out / f));
    auto keptPng = assets::Texture2D::DecodePng(Bytes(kPackaged / f));
    ASSERT_TRUE(madePng && keptPng) << f;
    auto made = madePng.value(), kept = keptPng.value();
    // Equal widths and equally many pixels also mean equal heights, so the height needs no check
    // of its own.
    EXPECT_EQ(made->width(), kept->width()) << f;
    EXPECT_TRUE(made->pixels() == kept->pixels()) << f << stale;
  }
}

TEST_F(AtlasPackerTest, FileReadsBackToThePackedSprites) {
  testsupport::TempDir out;
  atlas::PackResult r = atlas::PackAtlas({kSprites, out.Path()});
  ASSERT_TRUE(r.ok) << r.error;
  CAtlasMng mng;
  // Loads the file through CAtlasMng, so the checks below see it as a reader does and not only as
  // PackResult describes it.
  ASSERT_TRUE(mng.InitCfg(Bytes(out / "assets_all.bytes")));
  const UITexAtlas* atlas = mng.GetAtlasByID(mng.AtlasNameToID("ui_main"));
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->m_szTexName, "HUD/Atlas/ui_main.png");
  EXPECT_EQ(atlas->texWidth(), r.width);
  EXPECT_EQ(atlas->coordinates(), UITexAtlas::Coordinates::Pixels);

  std::set<std::string> names;
  for (const atlas::PackedSprite& p : r.sprites) {
    names.insert(p.name);
    const UISpriteInfo* s = mng.GetSpriteByID(mng.SpriteNameToID(p.name));
    ASSERT_NE(s, nullptr) << p.name;
    // Compares without scaling because the atlas is in pixel coordinates, as checked above.
    EXPECT_EQ(s->outer, engine::Rect(float(p.x), float(p.y), float(p.width), float(p.height)));
    EXPECT_EQ(s->m_nAtlasID, atlas->m_nAtlasID);
  }
  // Five suffixes for each of four colours make 20 names, such as white0 and yellow-.
  for (const char* prefix : {"white", "green", "red", "yellow"}) {
    for (const char* suffix : {"0", "5", "9", "+", "-"})
      EXPECT_TRUE(names.count(std::string(prefix) + suffix)) << prefix << suffix;
  }
  for (const char* n : {"blood_bk", "blood_red", "talk_bk", "icon_pk", "gif_star_0", "gif_ring_2"})
    EXPECT_TRUE(names.count(n)) << n;

  // Nine-slice borders become the inner rectangle.
  const UISpriteInfo* bk = mng.GetSpriteByID(mng.SpriteNameToID("blood_bk"));
  // blood_bk is 100 wide with 4 taken on the left and 4 on the right, so inner is 92 wide and
  // starts 4 to the right of outer.
  EXPECT_EQ(bk->inner.x - bk->outer.x, 4);
  EXPECT_EQ(bk->outer.xMax() - bk->inner.xMax(), 4);
  EXPECT_EQ(bk->outer.width, 100);

  // The pixels under a sprite's rectangle are the sprite's, the alpha texture holds its alpha.
  auto colourPng = assets::Texture2D::DecodePng(Bytes(out / "ui_main.png"));
  auto alphaPng = assets::Texture2D::DecodePng(Bytes(out / "ui_main_alpha.png"));
  ASSERT_TRUE(colourPng && alphaPng);
  auto colour = colourPng.value(), alpha = alphaPng.value();
  const UISpriteInfo* red = mng.GetSpriteByID(mng.SpriteNameToID("blood_red"));
  // Four bytes per pixel, row by row, at a point 10 right and 5 down from the sprite's corner. In
  // a texture 256 wide with the sprite at (20, 30), that is pixel (30, 35): (35 * 256 + 30) * 4 =
  // 35960.
  size_t at = (size_t(red->outer.y + 5) * size_t(colour->width()) + size_t(red->outer.x + 10)) * 4;
  EXPECT_GT(colour->pixels()[at], 150);  // red
  EXPECT_LT(colour->pixels()[at + 1], 60);
  // The alpha texture carries the sprite's alpha in byte 0 of a pixel, so an opaque spot reads 255
  // there; its own alpha byte is 255 too.
  EXPECT_EQ(alpha->pixels()[at], 255);
  EXPECT_EQ(alpha->pixels()[at + 3], 255);
}

// Head words are drawn from the font: coloured ink inside a dark outline, cropped to the ink,
// and the words of the floating numbers are all in the sample atlas.
TEST_F(AtlasPackerTest, WordsAreDrawnFromTheFont) {
  testsupport::TempDir in, out;
  WriteSprite(in / "dot.png", 4, 4, {255, 255, 255, 255});
  // The first word gives no Text, so its key is what gets drawn; the second gives no Color and is
  // expected in white below.
  testsupport::WriteFile(in / "atlas.json", R"({"Words": {
      "暴击": {"Color": [240, 60, 50], "Size": 18},
      "plain": {"Text": "Ab", "Outline": false, "Size": 20}}})");
  atlas::PackResult r = atlas::PackAtlas({in.Path(), out.Path()});
  ASSERT_TRUE(r.ok) << r.error;
  auto colourPng = assets::Texture2D::DecodePng(Bytes(out / "ui_main.png"));
  ASSERT_TRUE(colourPng) << colourPng.error();
  auto colour = colourPng.value();
  auto at = [&](int x, int y) {
    const size_t i = (size_t(y) * size_t(colour->width()) + size_t(x)) * 4;
    return engine::Color32(colour->pixels()[i], colour->pixels()[i + 1], colour->pixels()[i + 2],
                           colour->pixels()[i + 3]);
  };
  struct Count {
    int fill = 0, outline = 0, other = 0;
    int inkedRows = 0, inkedColumns = 0;
  };
  // Sorts a sprite's visible pixels into fill, edge and the rest. A pixel is near a colour when
  // its alpha is above 200 and each channel differs by at most 11, so a wanted red of 240 takes
  // 229 to 251. A blended rim pixel outside that band counts as other.
  auto count = [&](const atlas::PackedSprite& p, engine::Color32 fill, engine::Color32 edge) {
    Count c;
    std::vector<bool> rows(size_t(p.height)), cols(size_t(p.width));
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const engine::Color32 px = at(p.x + x, p.y + y);
        // Skipped before its row and column are marked, so a fully transparent row stays unmarked
        // and makes inkedRows smaller than the height.
        if (px.a == 0) continue;
        rows[size_t(y)] = cols[size_t(x)] = true;
        auto near = [&](engine::Color32 want) {
          return px.a > 200 && std::abs(px.r - want.r) < 12 && std::abs(px.g - want.g) < 12 &&
                 std::abs(px.b - want.b) < 12;
        };
        if (near(fill))
          ++c.fill;
        else if (near(edge))
          ++c.outline;
        else
          ++c.other;
      }
    }
    c.inkedRows = int(std::count(rows.begin(), rows.end(), true));
    c.inkedColumns = int(std::count(cols.begin(), cols.end(), true));
    return c;
  };
  std::map<std::string, atlas::PackedSprite> byName;
  for (const auto& p : r.sprites) byName[p.name] = p;
  // Checked first because byName[...] would add an empty sprite for a missing name, and the checks
  // below would run on that.
  ASSERT_EQ(byName.count("暴击"), 1u);
  ASSERT_EQ(byName.count("plain"), 1u);

  const atlas::PackedSprite crit = byName["暴击"];
  EXPECT_GT(crit.width, 30);  // two characters of 18 px and the outline
  EXPECT_LE(crit.height, 18 + 2);
  Count c = count(crit, {240, 60, 50, 255}, {20, 20, 20, 255});
  EXPECT_GT(c.fill, 60) << "solid ink in the word's colour";
  EXPECT_GT(c.outline, 60) << "a dark outline around it";
  EXPECT_EQ(c.inkedRows, crit.height);  // cropped: no empty row or column
  EXPECT_EQ(c.inkedColumns, crit.width);

  const atlas::PackedSprite plain = byName["plain"];
  c = count(plain, {255, 255, 255, 255}, {20, 20, 20, 255});
  EXPECT_GT(c.fill, 20);
  EXPECT_EQ(c.outline, 0);  // no outline asked
  EXPECT_EQ(c.inkedRows, plain.height);

  // The sample atlas has a sprite for every head word of the floating numbers.
  CAtlasMng mng;
  // Reads the packaged atlas, not the one packed above, which was made from this test's own input.
  ASSERT_TRUE(mng.InitCfg(Bytes(kPackaged / "assets_all.bytes")));
  for (const char* word :
       {"经验", "历练", "铜钱", "心法", "被爆击", "暴击", "吸收", "闪避", "money", "怒气"})
    EXPECT_NE(mng.SpriteNameToID(word), 0) << word;
}

TEST_F(AtlasPackerTest, SpritesDoNotOverlapAndBadInputIsRefused) {
  testsupport::TempDir in, out;
  WriteSprite(in / "a.png", 40, 10, {255, 0, 0, 255});
  WriteSprite(in / "b.png", 10, 40, {0, 255, 0, 255});
  WriteSprite(in / "c.png", 33, 33, {0, 0, 255, 128});
  // The final 2 is the gap between sprites that the check below demands.
  atlas::PackResult r = atlas::PackAtlas({in.Path(), out.Path(), 2048, 2});
  ASSERT_TRUE(r.ok) << r.error;
  for (size_t i = 0; i < r.sprites.size(); ++i) {
    for (size_t j = i + 1; j < r.sprites.size(); ++j) {
      const auto &p = r.sprites[i], &q = r.sprites[j];
      // One free side is enough. With p at x 0 and 40 wide, a q at x 42 passes, while one at x 41
      // fails unless another side clears it.
      bool apart = p.x + p.width + 2 <= q.x || q.x + q.width + 2 <= p.x ||
                   p.y + p.height + 2 <= q.y || q.y + q.height + 2 <= p.y;
      EXPECT_TRUE(apart) << p.name << " " << q.name;
    }
  }

  // setUp fills an empty source folder, and error is a part of the message that the run has to
  // report.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> setUp;
    int maxSize;
    const char* error;
  };
  const Case cases[] = {
      {"empty folder", [](const fs::path&) {}, 2048, "no PNG sprites"},
      {"not a PNG", [](const fs::path& d) { testsupport::WriteFile(d / "x.png", "GIF89a"); }, 2048,
       "x.png"},
      {"too big", [](const fs::path& d) { WriteSprite(d / "big.png", 100, 10, {}); }, 64,
       "do not fit"},
      {"bad border",
       [](const fs::path& d) {
         WriteSprite(d / "s.png", 8, 8, {});
         // Each 5 fits into 8 pixels, but the two together make 10.
         testsupport::WriteFile(d / "atlas.json", R"({"Borders": {"s": [5, 0, 5, 0]}})");
       },
       2048, "larger than the sprite"},
      {"borders whose sum overflows an int",
       [](const fs::path& d) {
         WriteSprite(d / "s.png", 8, 8, {});
         // The sum is 4294967294; wrapped to a 32-bit int it would be -2 and look smaller than the
         // sprite.
         testsupport::WriteFile(d / "atlas.json",
                                R"({"Borders": {"s": [2147483647, 0, 2147483647, 0]}})");
       },
       2048, "larger than the sprite"},
      {"border beyond an int",
       [](const fs::path& d) {
         WriteSprite(d / "s.png", 8, 8, {});
         // A valid, non-negative JSON number that an int cannot hold; the message expected is the
         // one about the numbers, not the one about the size.
         testsupport::WriteFile(d / "atlas.json", R"({"Borders": {"s": [0, 1e30, 0, 0]}})");
       },
       2048, "border of s is not four non-negative numbers"},
      {"border that is not a list",
       [](const fs::path& d) {
         WriteSprite(d / "s.png", 8, 8, {});
         testsupport::WriteFile(d / "atlas.json", R"({"Borders": {"s": 4}})");
       },
       2048, "border of s is not four non-negative numbers"},
      {"bad json",
       [](const fs::path& d) {
         WriteSprite(d / "s.png", 8, 8, {});
         testsupport::WriteFile(d / "atlas.json", "{");
       },
       2048, "not a JSON object"},
      {"word without a glyph", WithWords(R"({"x": {"Text": "a\u0378"}})"), 2048,
       "no glyph for U+0378"},
      {"word too large", WithWords(R"({"x": {"Size": 500}})"), 2048, "size 500"},
      {"word of spaces", WithWords(R"({"x": {"Text": "  "}})"), 2048, "draws nothing"},
      {"bad outline", WithWords(R"({"x": {"Outline": "red"}})"), 2048, "Outline"},
      {"bad colour", WithWords(R"({"x": {"Color": [1, 2, 300]}})"), 2048, "Color"},
      {"word named as a file", WithWords(R"({"s": {}})"), 2048, "two sprites are named s"},
      {"missing font",
       [](const fs::path& d) {
         WriteSprite(d / "s.png", 8, 8, {});
         // none.ttf is not created, so the font fails at reading; the next case has a readable
         // file and fails on its content.
         testsupport::WriteFile(d / "atlas.json", R"({"Font": "none.ttf", "Words": {"x": {}}})");
       },
       2048, "cannot read the font"},
      {"font that is not one",
       [](const fs::path& d) {
         testsupport::WriteFile(d / "f.ttf", "not a font");
         testsupport::WriteFile(d / "atlas.json", R"({"Font": "f.ttf", "Words": {"x": {}}})");
       },
       2048, "not a font"},
  };
  for (const Case& c : cases) {
    // New folders for each case, so files of an earlier one cannot change the outcome.
    testsupport::TempDir src, dst;
    c.setUp(src.Path());
    atlas::PackResult bad = atlas::PackAtlas({src.Path(), dst.Path(), c.maxSize, 2});
    // EXPECT, not ASSERT, so one wrong case does not hide the ones after it.
    EXPECT_FALSE(bad.ok) << c.what;
    EXPECT_NE(bad.error.find(c.error), std::string::npos) << c.what << ": " << bad.error;
    EXPECT_FALSE(fs::exists(dst / "assets_all.bytes")) << c.what;
  }
}

}  // namespace
}  // namespace korvo
