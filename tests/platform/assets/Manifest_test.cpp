#include "platform/assets/Manifest.h"

#include <gtest/gtest.h>

namespace assets {
namespace {

Manifest Sample() {
  Manifest m;
  m.packageName = "Main";
  m.packageVersion = "1.0.3";
  BundleInfo b;
  b.bundleName = "Assets/UI";
  b.fileName = "assets_ui_0123456789abcdef0123456789abcdef.bundle";
  b.fileSize = 42;
  b.fileHash = "0123456789abcdef0123456789abcdef";
  b.encrypted = true;
  b.loadMethod = LoadMethod::Stream;
  b.assets = {{"Assets/UI/a.png", AssetKind::Texture}, {"Assets/UI/b.txt", AssetKind::Text}};
  m.bundles.push_back(b);
  BundleInfo raw = b;
  raw.bundleName = "Assets/Dll/FightCore.dll.bytes";
  raw.fileName = "fightcore.rawfile";
  raw.encrypted = false;
  raw.loadMethod = LoadMethod::Plain;
  raw.isRawFile = true;
  raw.assets = {{"Assets/Dll/FightCore.dll.bytes", AssetKind::Bytes}};
  m.bundles.push_back(raw);
  return m;
}

TEST(ManifestTest, JsonRoundTripKeepsEveryField) {
  Manifest m = Sample();
  std::string error;
  auto parsed = Manifest::Parse(m.ToJson(), &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->ToJson(), m.ToJson());
  ASSERT_EQ(parsed->bundles.size(), 2u);
  EXPECT_EQ(parsed->bundles[0].loadMethod, LoadMethod::Stream);
  EXPECT_TRUE(parsed->bundles[0].encrypted);
  EXPECT_EQ(parsed->bundles[0].assets[0].kind, AssetKind::Texture);
  EXPECT_TRUE(parsed->bundles[1].isRawFile);
}

TEST(ManifestTest, FileNamesThatCouldLeaveTheCacheFolderAreRefused) {
  for (const char* name :
       {"../x", "..", ".", "", "/etc/passwd", "a/b", "a\\b", "C:evil", ".hidden", "x\ny"}) {
    Manifest m = Sample();
    m.bundles[0].fileName = name;
    std::string error;
    EXPECT_FALSE(Manifest::Parse(m.ToJson(), &error)) << "accepted file name '" << name << "'";
    EXPECT_NE(error.find("unsafe file name"), std::string::npos) << error;
  }
  EXPECT_TRUE(IsSafeFileName("assets_ui_0123.bundle"));
}

TEST(ManifestTest, InvalidEntriesAreRefusedWithAReason) {
  struct Case {
    const char* what;
    void (*mutate)(Manifest&);
  } cases[] = {
      {"location with ..",
       [](Manifest& m) { m.bundles[0].assets[0].location = "Assets/../x.png"; }},
      {"absolute location", [](Manifest& m) { m.bundles[0].assets[0].location = "/abs/x.png"; }},
      {"bad hash", [](Manifest& m) { m.bundles[0].fileHash = "xyz"; }},
      {"plain but encrypted", [](Manifest& m) { m.bundles[1].encrypted = true; }},
      {"stream but not encrypted", [](Manifest& m) { m.bundles[0].encrypted = false; }},
      {"raw file with two assets",
       [](Manifest& m) {
         m.bundles[1].assets.push_back({"Assets/Dll/b.bytes", AssetKind::Bytes});
       }},
      {"duplicate location",
       [](Manifest& m) { m.bundles[1].assets[0].location = "Assets/UI/a.png"; }},
      {"version with a separator", [](Manifest& m) { m.packageVersion = "../1"; }},
  };
  for (const Case& c : cases) {
    Manifest m = Sample();
    c.mutate(m);
    std::string error;
    EXPECT_FALSE(Manifest::Parse(m.ToJson(), &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(ManifestTest, MalformedJsonIsAnErrorNotACrash) {
  for (
      const char* text :
      {"", "[]", "{", R"({"FileVersion":1})",
       R"({"FileVersion":1,"PackageName":"Main","PackageVersion":"1","Bundles":{}})",
       R"({"FileVersion":1,"PackageName":"Main","PackageVersion":"1","Bundles":[{"BundleName":5}]})"}) {
    std::string error;
    EXPECT_FALSE(Manifest::Parse(text, &error)) << text;
    EXPECT_NE(error.find("Invalid manifest"), std::string::npos);
  }
}

TEST(ManifestTest, ManifestFileNames) {
  EXPECT_EQ(VersionFileName("Main"), "PackageManifest_Main.version");
  EXPECT_EQ(ManifestFileName("Main", "1.2"), "PackageManifest_Main_1.2.json");
  EXPECT_EQ(ManifestHashFileName("Main", "1.2"), "PackageManifest_Main_1.2.hash");
}

}  // namespace
}  // namespace assets
