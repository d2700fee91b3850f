/*
 * Checks that Manifest survives a trip through JSON and that Parse refuses content which is
 * malformed, out of range or in conflict with other cache files. Most tests start from the valid
 * manifest built by Sample, change it, write it with ToJson and parse the result, so the refusal
 * can be traced to that change. Cases that ToJson could not produce are written as literal JSON.
 * The error text is checked too, which ties a refusal to the intended rule.
 */
#include "platform/assets/Manifest.h"

#include <gtest/gtest.h>

namespace assets {
namespace {

// Has to be valid as it stands, because the tests below break it one rule at a time. It holds an
// encrypted Stream bundle with two assets and a plain raw file with a single one, so rules about
// either sort of entry can be tested.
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
  // The copy keeps the size and hash of the first bundle, which two entries may share. Names and
  // asset locations may not repeat, so they are replaced below.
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
  auto parsed = Manifest::Parse(m.ToJson());
  ASSERT_TRUE(parsed) << parsed.error();
  // Equal text shows that writing and parsing agree with each other; the checks after it look at
  // the parsed fields directly.
  EXPECT_EQ(parsed.value().ToJson(), m.ToJson());
  ASSERT_EQ(parsed.value().bundles.size(), 2u);
  EXPECT_EQ(parsed.value().bundles[0].loadMethod, LoadMethod::Stream);
  EXPECT_TRUE(parsed.value().bundles[0].encrypted);
  EXPECT_EQ(parsed.value().bundles[0].assets[0].kind, AssetKind::Texture);
  EXPECT_TRUE(parsed.value().bundles[1].isRawFile);
}

TEST(ManifestTest, FileNamesThatCouldLeaveTheCacheFolderAreRefused) {
  // Covers parent and current folder, the empty name, absolute paths, both kinds of separator, a
  // drive prefix, a leading dot and a control character. Backslash and newline are included
  // because they are separators or line breaks only after JSON unescaping.
  for (const char* name :
       {"../x", "..", ".", "", "/etc/passwd", "a/b", "a\\b", "C:evil", ".hidden", "x\ny"}) {
    Manifest m = Sample();
    m.bundles[0].fileName = name;
    auto refused = Manifest::Parse(m.ToJson());
    ASSERT_FALSE(refused) << "accepted file name '" << name << "'";
    const std::string& error = refused.error();
    EXPECT_NE(error.find("unsafe file name"), std::string::npos) << error;
  }
  EXPECT_TRUE(IsSafeFileName("assets_ui_0123.bundle"));
}

TEST(ManifestTest, InvalidEntriesAreRefusedWithAReason) {
  struct Case {
    const char* what;
    // Captureless lambdas convert to this plain function pointer, so a mutation cannot depend on
    // local state. The encryption cases pull in both directions: Plain must not be marked
    // encrypted, and Stream must be.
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
    auto refused = Manifest::Parse(m.ToJson());
    ASSERT_FALSE(refused) << c.what;
    const std::string& error = refused.error();
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(ManifestTest, MalformedJsonIsAnErrorNotACrash) {
  // Goes from text that is not JSON at all, through a wrong root type and absent fields, to fields
  // of the wrong type. The shared "Invalid manifest" wording shows that each one ends in an error
  // result instead of an escaping exception.
  for (
      const char* text :
      {"", "[]", "{", R"({"FileVersion":1})",
       R"({"FileVersion":1,"PackageName":"Main","PackageVersion":"1","Bundles":{}})",
       R"({"FileVersion":1,"PackageName":"Main","PackageVersion":"1","Bundles":[{"BundleName":5}]})"}) {
    auto refused = Manifest::Parse(text);
    ASSERT_FALSE(refused) << text;
    const std::string& error = refused.error();
    EXPECT_NE(error.find("Invalid manifest"), std::string::npos);
  }
}

// Numbers from a hostile server: each must be refused for what it is, before anything converts
// it (a float out of the integer range is undefined behaviour to convert; -1 read as 2^64-1 would
// lift every size limit).
TEST(ManifestTest, SizesAndVersionsOutsideTheirRangeAreRefused) {
  // Stops right after the FileSize key, so a case supplies the number and the closing brackets.
  const std::string bundle =
      R"({"FileVersion":1,"PackageName":"M","PackageVersion":"1","Bundles":[{"BundleName":"b",)"
      R"("FileName":"f","FileSize":)";
  // 4294967297 is 2^32 + 1, which would read as the valid version 1 if cut to 32 bits;
  // 18446744073709551616 is 2^64, which would wrap to 0 in 64 bits. The version cases lack all
  // other fields, yet the message must still name FileVersion.
  struct Case {
    std::string text;
    const char* reason;
  } cases[] = {
      {R"({"FileVersion":1e30})", "FileVersion"},
      {R"({"FileVersion":1e10})", "FileVersion"},
      {R"({"FileVersion":-1})", "FileVersion"},
      {R"({"FileVersion":4294967297})", "FileVersion"},
      {bundle + "1e20}]}", "FileSize"},
      {bundle + "18446744073709551616}]}", "FileSize"},
      {bundle + "-1}]}", "FileSize"},
      {bundle + "1.5}]}", "FileSize"},
      {bundle + "\"12\"}]}", "FileSize"},
  };
  for (const Case& c : cases) {
    auto refused = Manifest::Parse(c.text);
    ASSERT_FALSE(refused) << c.text;
    const std::string& error = refused.error();
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " : " << error;
  }

  // Two files of 2^63-1 bytes would wrap any total; the bound keeps every sum in range.
  Manifest twoHuge = Sample();
  twoHuge.bundles[0].fileSize = twoHuge.bundles[1].fileSize = INT64_MAX;
  auto refused = Manifest::Parse(twoHuge.ToJson());
  ASSERT_FALSE(refused);
  const std::string& error = refused.error();
  EXPECT_NE(error.find("FileSize"), std::string::npos) << error;
  // Validate applies the limit to a manifest built in memory, without JSON, and has its own
  // wording for it.
  auto invalid = twoHuge.Validate();
  ASSERT_FALSE(invalid);
  EXPECT_NE(invalid.error().find("file size over the limit"), std::string::npos);

  Manifest atLimit = Sample();
  // The limit itself is allowed, and so is an empty file of size 0.
  atLimit.bundles[0].fileSize = Manifest::kMaxFileSize;
  atLimit.bundles[1].fileSize = 0;
  auto parsed = Manifest::Parse(atLimit.ToJson());
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed.value().bundles[0].fileSize, Manifest::kMaxFileSize);
  // Multiplied as double so that the check cannot overflow itself. Staying below 2^63 means that
  // the largest allowed number of bundles, all at the largest size, still adds up within a signed
  // 64-bit total.
  EXPECT_LT(static_cast<double>(Manifest::kMaxBundles) * Manifest::kMaxFileSize, 0x1p63);
}

// Every file of the cache has one owner: a manifest entry that would overwrite or shadow another
// file (another entry, the package's own manifest or version files, a temporary name) is refused.
TEST(ManifestTest, FileNamesThatCollideInTheCacheAreRefused) {
  const std::string own = ManifestFileName("Main", "1.0.3");
  // A ".tmp" name is refused when it belongs to another file of the manifest or to the manifest
  // file. The 252-character name is legal by itself, but with ".tmp" it becomes 256 characters,
  // one more than the 255 that fit.
  struct Case {
    const char* what;
    std::string bundleName, fileName;  // given to the second entry
    const char* reason;
  } cases[] = {
      {"same file name", "Other", Sample().bundles[0].fileName, "Duplicate file name"},
      {"same bundle name", "Assets/UI", "other.bundle", "Duplicate bundle name"},
      {"version file", "Other", VersionFileName("Main"), "package file"},
      {"own manifest", "Other", own, "package file"},
      {"own hash", "Other", ManifestHashFileName("Main", "1.0.3"), "package file"},
      {"another version's manifest", "Other", ManifestFileName("Main", "2"), "package file"},
      {"manifest's temporary name", "Other", own + ".tmp", "package file"},
      {"another file's temporary name", "Other", Sample().bundles[0].fileName + ".tmp",
       "temporary name"},
      {"name whose temporary name is too long", "Other", std::string(252, 'n'), "longer than"},
  };
  for (const Case& c : cases) {
    Manifest m = Sample();
    m.bundles[1].bundleName = c.bundleName;
    m.bundles[1].fileName = c.fileName;
    // The second entry is still marked as a raw file, so it must keep exactly one asset; otherwise
    // that rule could refuse it first.
    m.bundles[1].assets = {{"Assets/Other/x.bytes", AssetKind::Bytes}};
    auto refused = Manifest::Parse(m.ToJson());
    ASSERT_FALSE(refused) << c.what;
    const std::string& error = refused.error();
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << " : " << error;
  }

  // Names near those stay valid: another package's files, a ".tmp" name without its owner, and
  // the longest name whose temporary name still fits.
  for (std::string name : {VersionFileName("Other"), std::string("lonely.tmp"),
                           std::string("PackageManifest_Main_notes.txt"), std::string(251, 'n')}) {
    // Sharing the "PackageManifest_Main_" prefix is not enough for a refusal. The longest name
    // passes because 251 + 4 for ".tmp" is exactly 255.
    Manifest m = Sample();
    m.bundles[1].fileName = name;
    auto parsed = Manifest::Parse(m.ToJson());
    EXPECT_TRUE(parsed) << name << " : " << (parsed ? "" : parsed.error());
  }
}

TEST(ManifestTest, PackageNameAndVersionMustLeaveRoomForTheManifestFileNames) {
  Manifest m = Sample();
  m.packageVersion = std::string(240, 'v');  // a safe name, but its manifest name is 262 bytes
  auto refused = Manifest::Parse(m.ToJson());
  ASSERT_FALSE(refused);
  const std::string& error = refused.error();
  EXPECT_NE(error.find("too long"), std::string::npos) << error;

  // "PackageManifest_Main_<v>.json.tmp" is 255 bytes for the longest version that fits.
  m.packageVersion = std::string(255 - 30, 'v');
  EXPECT_TRUE(FitsManifestFileNames(m.packageName, m.packageVersion));
  auto parsed = Manifest::Parse(m.ToJson());
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
  EXPECT_FALSE(FitsManifestFileNames(m.packageName, m.packageVersion + "v"));
}

// The version file name depends on the package alone, so it can be found before the version is
// known. The manifest and hash names need the version.
TEST(ManifestTest, ManifestFileNames) {
  EXPECT_EQ(VersionFileName("Main"), "PackageManifest_Main.version");
  EXPECT_EQ(ManifestFileName("Main", "1.2"), "PackageManifest_Main_1.2.json");
  EXPECT_EQ(ManifestHashFileName("Main", "1.2"), "PackageManifest_Main_1.2.hash");
}

}  // namespace
}  // namespace assets
