/*
 * Checks how the atlas registry reads, numbers, looks up and writes back its sprite and atlas
 * records, using byte files made in memory. MakeFile writes a file through CSerialize in the field
 * order of the version asked for, and the cases built on it feed the bytes to InitCfg and then
 * query the registry by name or id. Ids start at 1 and 0 means no match, so many checks turn on
 * which id a row ends up with. A registry that holds an atlas ignores further loads, so cases that
 * compare several files use a new CAtlasMng for each. The last case uses no file and sends two
 * records through SerializeText.
 */
#include "hud/atlas/CAtlasMng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Console.h"
#include "serialization/CSerialize.h"
#include "serialization/SerializeText.h"
#include "tests/support/EngineFixture.h"

namespace korvo {
namespace {

// Hand-made atlas files of any version, field by field as the reader expects them.
struct SpriteRow {
  std::string key, atlas;
  // Both ids are written from version 1 on. An id of 0 leaves the choice to the reader, while
  // storedAtlasId may be wrong on purpose, since the reader goes by the atlas name.
  int32_t id = 0, storedAtlasId = 0;
};
struct AtlasRow {
  std::string key;
  int32_t id = 0;
  int32_t coordinates = 0;
};

// The layout is the version byte, the sprite count and rows, then the atlas count and rows. Each
// version gate is a lower bound, so version 9 yields the same fields as version 4 behind a
// different first byte.
std::vector<uint8_t> MakeFile(uint8_t version, const std::vector<SpriteRow>& sprites,
                              const std::vector<AtlasRow>& atlases) {
  CSerialize ar(SerializeType::write);
  ar.Write(version);
  // Versions 3 and up hold one more int32 between the version byte and the sprite count; without
  // it the reader would take the count from the wrong place.
  if (version >= 3) ar.Write(int32_t{0});
  ar.Write(static_cast<int32_t>(sprites.size()));
  for (const SpriteRow& s : sprites) {
    ar.Write(s.key);
    ar.Write("name-" + s.key);
    ar.Write(engine::Rect(1, 2, 10, 20));
    ar.Write(engine::Rect(3, 4, 6, 16));
    ar.Write(true);
    for (float p : {0.f, 1.f, 0.f, 2.f}) ar.Write(p);
    ar.Write(s.atlas);
    if (version >= 1) {
      ar.Write(s.id);
      ar.Write(s.storedAtlasId);
    }
  }
  ar.Write(static_cast<int32_t>(atlases.size()));
  for (const AtlasRow& a : atlases) {
    ar.Write(a.key);
    ar.Write("atlas-" + a.key);
    ar.Write("HUD/Atlas/" + a.key + ".png");
    ar.Write(a.coordinates);
    ar.Write(int32_t{1});
    ar.Write(int32_t{256});
    ar.Write(int32_t{128});
    if (version >= 1) ar.Write(a.id);
    if (version >= 2) ar.Write("Unlit/Transparent Colored MainAlpha");
    if (version >= 4) ar.Write(true);
  }
  ByteArray b = ar.GetBuffer();
  // GetBufferSize marks the end of the written bytes, so the copy stops there and not at the end
  // of the buffer.
  return {b->begin(), b->begin() + ar.GetBufferSize()};
}

using CAtlasMngTest = test::EngineTest;

TEST_F(CAtlasMngTest, VersionZeroFileGetsIdsInFileOrder) {
  CAtlasMng mng;
  ASSERT_TRUE(mng.InitCfg(
      MakeFile(0, {{"b", "main"}, {"a", "main"}, {"c", "other"}}, {{"main"}, {"other"}})));
  // Version 0 stores no ids, so rows are numbered from 1 as they come: "b" gets 1 and "a" gets 2,
  // which numbering by sorted key would swap.
  EXPECT_EQ(mng.AtlasNameToID("main"), 1);
  EXPECT_EQ(mng.AtlasNameToID("other"), 2);
  EXPECT_EQ(mng.SpriteNameToID("b"), 1);
  EXPECT_EQ(mng.SpriteNameToID("a"), 2);
  EXPECT_EQ(mng.SpriteNameToID("c"), 3);
  EXPECT_EQ(mng.GetAtlasIDBySpriteID(3), 2);
  const UITexAtlas* atlas = mng.GetAtlasByID(1);
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->m_szShaderName, "");  // shader names start at version 2
  EXPECT_FALSE(atlas->m_bCanLOD);
  EXPECT_EQ(atlas->texWidth(), 256);
  const UISpriteInfo* s = mng.GetSpriteByID(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, "name-b");
  EXPECT_EQ(s->outer, engine::Rect(1, 2, 10, 20));
  EXPECT_EQ(s->inner, engine::Rect(3, 4, 6, 16));
  EXPECT_TRUE(s->hasPadding());
}

// With n atlases, a stored id is kept if it lies in 1 to n + 1 and no earlier row has it; other
// rows get the lowest free id. Kept ids are settled first: in {4, 1}, 4 is above 3 and 1 belongs
// to the second row, so the first row gets 2.
TEST_F(CAtlasMngTest, StoredIdsKeptOrReplaced) {
  struct Case {
    const char* what;
    std::vector<int32_t> stored;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {"duplicate: first keeps it", {2, 2}, {2, 1}},
      {"3 and 0 with two atlases", {3, 0}, {3, 1}},
      {"above n + 1", {4, 1}, {2, 1}},
      {"zero and negative", {0, -7}, {1, 2}},
      {"all kept", {2, 1}, {2, 1}},
  };
  for (const Case& c : cases) {
    CAtlasMng mng;
    std::vector<AtlasRow> atlases;
    for (size_t i = 0; i < c.stored.size(); ++i)
      atlases.push_back({"a" + std::to_string(i), c.stored[i]});
    mng.InitCfg(MakeFile(4, {}, atlases));
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(mng.AtlasNameToID("a" + std::to_string(i)), c.want[i]) << c.what;
      // The id must also lead back to the same row's record, not just be the expected number.
      const UITexAtlas* a = mng.GetAtlasByID(c.want[i]);
      ASSERT_NE(a, nullptr) << c.what;
      EXPECT_EQ(a->m_szAtlasName, "atlas-a" + std::to_string(i)) << c.what;
    }
  }
  CAtlasMng gap;
  // Two atlases allow ids up to 3, so "x" keeps 3, "y" takes 1, and 2 stays without a record.
  gap.InitCfg(MakeFile(4, {}, {{"x", 3}, {"y", 0}}));
  EXPECT_EQ(gap.GetAtlasByID(2), nullptr);  // the hole between 1 and 3
  EXPECT_NE(gap.GetAtlasByID(3), nullptr);
}

TEST_F(CAtlasMngTest, SpriteAtlasIdComesFromItsAtlasName) {
  CAtlasMng mng;
  // The stored atlas ids 99, 1 and 1 must all lose to the name. "atl" itself asks for 5, above the
  // limit of 2 for one atlas, and becomes 1, which is what "ok" must follow; an empty or unknown
  // name gives 0.
  mng.InitCfg(MakeFile(4, {{"ok", "atl", 1, 99}, {"noname", "", 2, 1}, {"unknown", "nope", 3, 1}},
                       {{"atl", 5}}));
  EXPECT_EQ(mng.GetAtlasIDBySpriteID(mng.SpriteNameToID("ok")), 1);
  EXPECT_EQ(mng.GetAtlasIDBySpriteID(mng.SpriteNameToID("noname")), 0);
  EXPECT_EQ(mng.GetAtlasIDBySpriteID(mng.SpriteNameToID("unknown")), 0);
}

TEST_F(CAtlasMngTest, LookupsOfNothing) {
  CAtlasMng mng;
  mng.InitCfg(MakeFile(4, {{"s", "a", 1}}, {{"a", 1}}));
  // With one sprite and one atlas, 2 is the first id past the end; the extremes catch index
  // arithmetic that overflows or a missing sign check.
  for (int32_t id : {0, -5, 2, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(mng.GetSpriteByID(id), nullptr) << id;
    EXPECT_EQ(mng.GetAtlasByID(id), nullptr) << id;
    EXPECT_EQ(mng.GetAtlasIDBySpriteID(id), 0) << id;
  }
  EXPECT_EQ(mng.SpriteNameToID(""), 0);
  EXPECT_EQ(mng.SpriteNameToID("missing"), 0);
  EXPECT_EQ(mng.AtlasNameToID(""), 0);
}

TEST_F(CAtlasMngTest, SecondLoadIgnoredOnceAnAtlasIsRegistered) {
  CAtlasMng mng;
  EXPECT_TRUE(mng.InitCfg(ByteArray{}));        // null data: nothing
  mng.InitCfg(MakeFile(4, {{"s1", "a"}}, {}));  // sprites only: a later load replaces them
  // This pointer is held across the next load, which replaces the tables, to show that the record
  // outlives its place in them.
  const UISpriteInfo* early = mng.GetSpriteByID(1);
  mng.InitCfg(MakeFile(4, {{"s2", "a"}}, {{"a"}}));
  EXPECT_EQ(mng.SpriteNameToID("s1"), 0);
  EXPECT_EQ(mng.SpriteNameToID("s2"), 1);
  EXPECT_EQ(early->name, "name-s1");  // a record handed out stays valid
  // Atlas "a" is registered by now, so this whole file is ignored, sprites included.
  mng.InitCfg(MakeFile(4, {{"s3", "b"}}, {{"b"}}));
  EXPECT_EQ(mng.SpriteNameToID("s3"), 0);
  EXPECT_EQ(mng.AtlasNameToID("a"), 1);
}

TEST_F(CAtlasMngTest, RepeatedKeyKeepsPlaceTakesLaterRecord) {
  CAtlasMng mng;
  // The second "x" names atlas "b", so an atlas id of 2 proves that the later record won, while
  // "x" still comes first in the table.
  std::vector<uint8_t> file = MakeFile(4, {{"x", "a"}, {"y", "a"}, {"x", "b"}}, {{"a"}, {"b"}});
  mng.InitCfg(file);
  EXPECT_EQ(mng.m_AllSprite->Count(), 2u);
  EXPECT_EQ(mng.m_AllSprite->begin()->first, "x");
  EXPECT_EQ(mng.GetAtlasIDBySpriteID(mng.SpriteNameToID("x")), 2);
}

TEST_F(CAtlasMngTest, WriteThenReadGivesSameRecordsAndIds) {
  CAtlasMng first;
  // "t" and "b" store 0, so the first load has to number them; the written file then carries the
  // final ids, which the second load keeps.
  first.InitCfg(
      MakeFile(4, {{"s", "a", 3}, {"t", "b", 0}, {"u", "a", 1}}, {{"a", 2, 7}, {"b", 0, 0}}));
  std::vector<uint8_t> bytes = first.WriteFile();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes[0], 4);
  CAtlasMng second;
  second.InitCfg(bytes);
  // Comparing whole files also covers the fields that are not checked one by one below.
  EXPECT_EQ(second.WriteFile(), bytes);
  for (const char* name : {"s", "t", "u"}) {
    int32_t id = first.SpriteNameToID(name);
    ASSERT_NE(id, 0);
    EXPECT_EQ(second.SpriteNameToID(name), id);
    const UISpriteInfo* a = first.GetSpriteByID(id);
    const UISpriteInfo* b = second.GetSpriteByID(id);
    EXPECT_EQ(a->outer, b->outer);
    EXPECT_EQ(a->inner, b->inner);
    EXPECT_EQ(a->paddingBottom, b->paddingBottom);
    EXPECT_EQ(a->m_nAtlasID, b->m_nAtlasID);
  }
  const UITexAtlas* a = second.GetAtlasByID(second.AtlasNameToID("a"));
  ASSERT_NE(a, nullptr);
  // A coordinates value of 7 reads as texture coordinates and is written back as 1.
  EXPECT_EQ(a->coordinates(), UITexAtlas::Coordinates::TexCoords);
  EXPECT_EQ(a->m_szShaderName, "Unlit/Transparent Colored MainAlpha");
  EXPECT_TRUE(a->IsCanLOD());
}

TEST_F(CAtlasMngTest, NewerVersionReadsAsHighestKnownWithOneWarning) {
  std::vector<std::string> warnings, errors;
  auto sink = engine::Console::AddSink([&](engine::LogLevel level, const std::string& text) {
    if (level == engine::LogLevel::Warning) warnings.emplace_back(text);
    if (level == engine::LogLevel::Error) errors.emplace_back(text);
  });
  // Fields a newer writer appends after the known ones are never reached in place.
  CAtlasMng mng;
  EXPECT_TRUE(mng.InitCfg(MakeFile(9, {{"s", "a", 1}, {"t", "a", 2}}, {{"a", 1}})));
  EXPECT_EQ(mng.SpriteNameToID("t"), 2);
  const UITexAtlas* a = mng.GetAtlasByID(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->m_szShaderName, "Unlit/Transparent Colored MainAlpha");
  EXPECT_TRUE(a->IsCanLOD());
  EXPECT_EQ(mng.GetSpriteByID(1)->m_nAtlasID, 1);
  // One warning for the file, although it holds two sprites and an atlas.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("version 9"), std::string::npos);
  EXPECT_TRUE(errors.empty());
  // Written back, it is a version 4 file.
  EXPECT_EQ(mng.WriteFile().front(), CAtlasMng::kFileVersion);
}

TEST_F(CAtlasMngTest, DamagedDataReadsAsDefaultsAndStaysBounded) {
  // A huge sprite count, truncated files and a bare version byte: the tables stay as small as
  // the data, and what is cut off reads as defaults.
  std::vector<uint8_t> hugeCount = {4, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f};
  std::vector<uint8_t> full = MakeFile(4, {{"s", "a", 1}}, {{"a", 1}});
  std::vector<uint8_t> truncated(full.begin(), full.begin() + 40);  // inside the sprite
  // The header takes 9 bytes (1 + 4 + 4), so hugeCount ends right after its sprite count, and the
  // cut at 40 leaves 31 bytes of the sprite row and no atlas count.
  for (const auto& bytes :
       {hugeCount, truncated, std::vector<uint8_t>{2}, std::vector<uint8_t>{}}) {
    CAtlasMng mng;
    mng.InitCfg(bytes);
    EXPECT_TRUE(mng.m_TexAtlas->Empty()) << bytes.size();
    EXPECT_LE(mng.m_SpritePtr.size(), 1);
  }
  // Cut inside the atlas record: the atlas keeps what was read, the rest defaults.
  std::vector<uint8_t> cutAtlas(full.begin(), full.end() - 8);
  CAtlasMng mng;
  mng.InitCfg(cutAtlas);
  // The atlas id comes before the shader name in the row, so it survives the cut and the atlas is
  // still found under 1.
  ASSERT_NE(mng.GetAtlasByID(1), nullptr);
  // The cut falls inside the 35-character shader name; a string that is not whole reads as empty,
  // not as its first part.
  EXPECT_EQ(mng.GetAtlasByID(1)->m_szShaderName, "");
}

TEST_F(CAtlasMngTest, TextTwinUsesNamedLinesAndVersionGates) {
  UISpriteInfo sprite;
  sprite.name = "hp";
  sprite.m_nNameID = 4;
  UITexAtlas atlas;
  atlas.m_Coordinates = UITexAtlas::Coordinates::TexCoords;
  atlas.m_bCanLOD = true;
  SerializeText out(SerializeType::write);
  // These records are written without a file header, so the version that opens the gated fields is
  // set by hand, here and on the reading side.
  out.SetVersion(4);
  sprite.SerializeToTxt(out);
  atlas.SerializeToTxt(out);
  ByteArray buf = out.GetBuffer();
  std::string text(buf->begin(), buf->begin() + out.GetBufferSize());
  for (const char* key : {"name", "NameID", "AtlasName", "Coordinates", "ShaderName", "CanScale"})
    EXPECT_NE(text.find(key), std::string::npos) << key;

  SerializeText in(SerializeType::read, buf, out.GetBufferSize());
  in.SetVersion(4);
  UISpriteInfo s2;
  UITexAtlas a2;
  // Records are read in the order they were written, the sprite before the atlas.
  s2.SerializeToTxt(in);
  a2.SerializeToTxt(in);
  EXPECT_EQ(s2.name, "hp");
  EXPECT_EQ(s2.m_nNameID, 4);
  EXPECT_EQ(a2.coordinates(), UITexAtlas::Coordinates::TexCoords);
  EXPECT_TRUE(a2.IsCanLOD());
}

}  // namespace
}  // namespace korvo
