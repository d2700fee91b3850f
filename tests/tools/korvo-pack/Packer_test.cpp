/*
 * Runs the packer over a small content tree and checks what it leaves on disk, both by calling
 * BuildPackage directly and by starting the korvo-pack executable through a shell. Each test
 * starts from the fixture's four content files and rules file, then reads the written manifest,
 * bundles and signature back instead of relying on the returned result alone. Refusal tests also
 * check that the output folder was never created. Paths all lie under the fixture's temporary
 * folder, so tests share no files.
 */
#include "tools/korvo-pack/Packer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "core/BoxKorvoDll.h"
#include "platform/assets/BundleFormat.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/ManifestSignature.h"
#include "tests/platform/assets/AssetTestSupport.h"
#include "tests/platform/assets/SigningKeys.h"
#include "tests/support/EngineFixture.h"

namespace korvo::pack {
namespace {

using assets::test::ReadAll;
using assets::test::TempDir;
using assets::test::WriteFile;

// Each test gets its own temporary folder. The paths in content_ and out_ are set in SetUp, and
// only the content is written there: out_ stays absent until a run creates it, which the refusal
// tests depend on.
class PackerTest : public korvo::test::EngineTest {
 protected:
  // One file for each way of packing: P matches no rule and gets the default, O and S are given a
  // load method by the rules, and the .dll.bytes file ends up as a raw file without any rule
  // naming it.
  void SetUp() override {
    content_ = dir_.path() / "content";
    out_ = dir_.path() / "out";
    WriteFile(content_ / "Assets/P/a.txt", "plain text");
    WriteFile(content_ / "Assets/O/b.txt", "offset text");
    WriteFile(content_ / "Assets/S/c.txt", "stream text");
    WriteFile(content_ / "Assets/Dll/Core.dll.bytes", "module");
    WriteFile(content_ / "korvo-pack.json", R"({"Rules":[
        {"Match":"Assets/O/**","LoadMethod":"Offset32"},
        {"Match":"Assets/S/**","LoadMethod":"Stream"}]})");
  }
  // Looks a bundle up by its full name. Folder bundles are named after the folder, with "#" and
  // the load method added when a rule sets one, as in "Assets/O#Offset32"; a raw file goes by its
  // own path. The pointer refers into r, so r must outlive it, and it is null when no name
  // matches.
  const assets::BundleInfo* Find(const PackResult& r, const std::string& name) {
    for (auto& b : r.manifest.bundles)
      if (b.bundleName == name) return &b;
    return nullptr;
  }
  TempDir dir_;
  std::filesystem::path content_, out_;
};

TEST_F(PackerTest, WritesVersionManifestHashAndBundlesInTheirLoadMethods) {
  PackResult r = BuildPackage({content_, out_, "Main", "1.0.0", std::nullopt});
  ASSERT_TRUE(r.ok) << r.error;
  // The four content files split into three folder bundles (P, O, S) and one raw file, which is
  // not counted as a bundle.
  EXPECT_EQ(r.bundleCount, 3);
  EXPECT_EQ(r.rawFileCount, 1);
  auto text = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  EXPECT_EQ(text(ReadAll(out_ / "PackageManifest_Main.version")), "1.0.0");
  auto manifestBytes = ReadAll(out_ / "PackageManifest_Main_1.0.0.json");
  // The .hash file covers the manifest exactly as written, byte for byte, so the bytes are hashed
  // before any parsing.
  EXPECT_EQ(text(ReadAll(out_ / "PackageManifest_Main_1.0.0.hash")), assets::Md5Hex(manifestBytes));
  auto parsed = assets::Manifest::Parse(text(manifestBytes));
  ASSERT_TRUE(parsed) << parsed.error();

  // Goes through the manifest read back from disk, not r.manifest, so size, hash and file name are
  // checked as a reader of the package would see them.
  for (auto& b : parsed.value().bundles) {
    auto bytes = ReadAll(out_ / b.fileName);
    EXPECT_EQ(bytes.size(), b.fileSize) << b.bundleName;
    EXPECT_EQ(assets::Md5Hex(bytes), b.fileHash) << b.bundleName;
    EXPECT_NE(b.fileName.find(b.fileHash), std::string::npos);
  }
  auto plain = ReadAll(out_ / Find(r, "Assets/P")->fileName);
  auto offset = ReadAll(out_ / Find(r, "Assets/O#Offset32")->fileName);
  auto stream = ReadAll(out_ / Find(r, "Assets/S#Stream")->fileName);
  // The inner braces build a byte vector from an iterator range, here the first four bytes. The
  // default method leaves the "KVB1" mark readable at the very start.
  EXPECT_EQ(text({plain.begin(), plain.begin() + 4}), "KVB1");
  // Offset32 puts 32 bytes in front of the bundle, so the same mark is found at bytes 32 to 35.
  EXPECT_EQ(text({offset.begin() + 32, offset.begin() + 36}), "KVB1");
  // With Stream the content itself is transformed, so the mark can't be read at the start.
  EXPECT_NE(text({stream.begin(), stream.begin() + 4}), "KVB1");
  EXPECT_TRUE(Find(r, "Assets/O#Offset32")->encrypted);
  EXPECT_FALSE(Find(r, "Assets/P")->encrypted);
  const auto* raw = Find(r, "Assets/Dll/Core.dll.bytes");
  ASSERT_NE(raw, nullptr);
  EXPECT_TRUE(raw->isRawFile);
  EXPECT_EQ(text(ReadAll(out_ / raw->fileName)), "module");
  for (auto& e : std::filesystem::directory_iterator(out_))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(PackerTest, UnchangedFilesKeepTheirNamesAcrossVersions) {
  PackResult v1 = BuildPackage({content_, out_, "Main", "1", std::nullopt});
  WriteFile(content_ / "Assets/P/a.txt", "changed");
  // Packs into the same folder as version 1, with only Assets/P changed in between.
  PackResult v2 = BuildPackage({content_, out_, "Main", "2", std::nullopt});
  ASSERT_TRUE(v1.ok && v2.ok);
  // File names carry the content hash, so an untouched bundle keeps its name while the changed one
  // gets a new name.
  EXPECT_EQ(Find(v1, "Assets/S#Stream")->fileName, Find(v2, "Assets/S#Stream")->fileName);
  EXPECT_NE(Find(v1, "Assets/P")->fileName, Find(v2, "Assets/P")->fileName);
  // A new version adds files next to the old ones. Version 1's bundle and manifest must survive,
  // or version 1 could no longer be loaded from this folder.
  EXPECT_TRUE(std::filesystem::exists(out_ / Find(v1, "Assets/P")->fileName));
  EXPECT_TRUE(std::filesystem::exists(out_ / "PackageManifest_Main_1.json"));
}

TEST_F(PackerTest, BadArgumentsAreRefusedBeforeAnythingIsWritten) {
  // Each case breaks one thing only: an empty version, a version that climbs out of the folder, an
  // empty package name, a content folder that doesn't exist, and a missing file in the last field.
  for (auto opts : {PackOptions{content_, out_, "Main", "", std::nullopt},
                    PackOptions{content_, out_, "Main", "../1", std::nullopt},
                    PackOptions{content_, out_, "", "1", std::nullopt},
                    PackOptions{dir_.path() / "none", out_, "Main", "1", std::nullopt},
                    PackOptions{content_, out_, "Main", "1", dir_.path() / "missing.json"}}) {
    PackResult r = BuildPackage(opts);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(PackerTest, ContentVersionFollowsTheInputsAsPacked) {
  WriteFile(dir_.path() / "build/Core.so", "module v1");
  // Packs the current content into a folder of its own and returns the resulting version. The
  // version field stays empty because the base goes in versionFromContent. It uses EXPECT rather
  // than ASSERT, since a fatal assertion can't be used in a function that returns a value.
  auto pack = [&](const std::string& out) {
    PackOptions o{content_, dir_.path() / out, "Main", "", std::nullopt};
    o.versionFromContent = "1.0.0";
    o.extraInputs = {ModuleInput("Core", dir_.path() / "build/Core.so")};
    PackResult r = BuildPackage(o);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.manifest.packageVersion, r.packageVersion);
    return r.packageVersion;
  };
  const std::string v1 = pack("a");
  // The base is followed by a hyphen and eight lowercase hex digits, for example "1.0.0-" and then
  // "0a1b2c3d".
  EXPECT_THAT(v1, ::testing::MatchesRegex("1\\.0\\.0-[0-9a-f]{8}"));
  auto written = assets::ReadFileText(dir_.path() / "a/PackageManifest_Main.version");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written.value(), v1);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / ("a/PackageManifest_Main_" + v1 + ".json")));
  EXPECT_EQ(pack("b"), v1);  // the output folder is no input

  WriteFile(content_ / "Assets/P/a.txt.meta", "editor data");  // never packed
  EXPECT_EQ(pack("c"), v1);

  // Every kind of input counts: a content file, a module, the rules.
  WriteFile(content_ / "Assets/S/c.txt", "stream text 2");
  // Each later pack is compared with the one just before it, not with v1, so every step shows that
  // its single change was enough to move the version.
  const std::string v2 = pack("d");
  EXPECT_NE(v2, v1);
  WriteFile(dir_.path() / "build/Core.so", "module v2");
  const std::string v3 = pack("e");
  EXPECT_NE(v3, v2);
  WriteFile(content_ / "korvo-pack.json", R"({"Rules":[{"Match":"Assets/O/**","Raw":true}]})");
  EXPECT_NE(pack("f"), v3);
}

TEST_F(PackerTest, ContentVersionNeedsASafeBaseAndNoGivenVersion) {
  // The cases are a given version together with a base, neither of the two, and two bases holding
  // a path separator. The version becomes part of file names, so a separator would lead out of the
  // output folder.
  for (auto [given, base] : std::vector<std::pair<std::string, std::string>>{
           {"1.0.0", "1.0.0"}, {"", ""}, {"", "../1"}, {"", "1/2"}}) {
    PackOptions o{content_, out_, "Main", given, std::nullopt};
    o.versionFromContent = base;
    PackResult r = BuildPackage(o);
    EXPECT_FALSE(r.ok) << given << " " << base;
    EXPECT_FALSE(r.error.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(PackerTest, CommandLine) {
  // Creates the output folder with a leftover temporary in it; the run must clear it away as well
  // as write its own files.
  WriteFile(out_ / "PackageManifest_Main.version.tmp", "left by a killed run");
  std::string cmd = std::string(KORVO_PACK_EXE) + " --content " + content_.string() + " --out " +
                    out_.string() + " --package Main --version 3 > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(out_ / "PackageManifest_Main_3.json"));
  EXPECT_FALSE(std::filesystem::exists(out_ / "PackageManifest_Main.version.tmp"));
  const std::string exe = std::string(KORVO_PACK_EXE) + " --content " + content_.string();
  // Only --content is given here, so the run must end with a non-zero status.
  EXPECT_NE(std::system((exe + " 2> /dev/null").c_str()), 0);
  const std::string out2 = " --out " + (dir_.path() / "out2").string();
  // A fixed version and a version from content exclude each other, even when both have the value
  // 3.
  EXPECT_NE(
      std::system((exe + out2 + " --version 3 --version-from-content 3 2> /dev/null").c_str()), 0);
  ASSERT_EQ(std::system((exe + out2 + " --version-from-content 3 > /dev/null").c_str()), 0);
  auto version = assets::ReadFileText(dir_.path() / "out2/PackageManifest_Main.version");
  ASSERT_TRUE(version) << version.error();
  // rfind with position 0 tests for a prefix: the version must begin with "3-".
  EXPECT_EQ(version.value().rfind("3-", 0), 0u) << version.value();
}

TEST_F(PackerTest, ModulesAreScrambledMetadataStaysPlainAndBuiltinFilesAreListed) {
  // The literal is split because a hex escape takes in every hex digit after it: "\x7fELF" would
  // read the E as part of the number.
  WriteFile(dir_.path() / "build/FightCore.so",
            "\x7f"
            "ELF fight core");
  WriteFile(dir_.path() / "build/mscorlib.dll.bytes", "metadata image");
  std::filesystem::path app = dir_.path() / "app";
  // The command line, as the build runs it.
  std::string cmd =
      std::string(KORVO_PACK_EXE) + " --content " + content_.string() + " --out " + out_.string() +
      " --version 2.0.0 --module FightCore=" + (dir_.path() / "build/FightCore.so").string() +
      " --metadata " + (dir_.path() / "build/mscorlib.dll.bytes").string() + " --raw " +
      "Assets/HotUpdateResources/Dll/Extra.dll.bytes=" +
      (dir_.path() / "build/mscorlib.dll.bytes").string() + " --buildin-out " +
      (app / "BuildinFiles").string() +
      " --buildin-match 'Assets/HotUpdateResources/Dll/**' > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // No --package was passed, so the file name also shows that the package is called Main by
  // default.
  auto json = assets::ReadFileText(out_ / "PackageManifest_Main_2.0.0.json");
  ASSERT_TRUE(json) << json.error();
  auto m = assets::Manifest::Parse(json.value());
  ASSERT_TRUE(m) << m.error();
  // Finds the bundle holding exactly one asset at the given location. The pointer refers into m,
  // and a bundle with several assets is never returned.
  auto file = [&](const std::string& location) -> const assets::BundleInfo* {
    for (auto& b : m.value().bundles)
      if (b.assets.size() == 1 && b.assets[0].location == location) return &b;
    return nullptr;
  };
  // A module is located by the name before "=", with ".dll.bytes" added, and metadata by its
  // source file's name. A --raw input states its whole location itself.
  auto* module = file("Assets/HotUpdateResources/Dll/FightCore.dll.bytes");
  auto* metadata = file("Assets/HotUpdateResources/Dll/mscorlib.dll.bytes");
  auto* extra = file("Assets/HotUpdateResources/Dll/Extra.dll.bytes");
  ASSERT_TRUE(module && metadata && extra);
  EXPECT_TRUE(module->isRawFile);
  auto scrambled = ReadAll(out_ / module->fileName);
  std::vector<uint8_t> plain = scrambled;
  korvo::BoxKorvoDll::EncryptDll(plain);  // the same call unscrambles
  EXPECT_EQ(std::string(plain.begin(), plain.end()),
            "\x7f"
            "ELF fight core");
  // Rules out a scramble that does nothing, which would pass the round trip above.
  EXPECT_NE(scrambled, plain);
  auto meta = ReadAll(out_ / metadata->fileName);
  EXPECT_EQ(std::string(meta.begin(), meta.end()), "metadata image");
  // Extra and the metadata were made from the same source file, so a raw input must also arrive
  // unchanged.
  EXPECT_EQ(ReadAll(out_ / extra->fileName), meta);

  // Built in: the three Dll files (the content's own Dll folder is elsewhere), with the manifest.
  auto listBytes = ReadAll(app / "Resources/BuildinFileManifest.json");
  auto doc = nlohmann::json::parse(std::string(listBytes.begin(), listBytes.end()));
  std::set<std::string> listed(doc.at("BuildinFiles").begin(), doc.at("BuildinFiles").end());
  EXPECT_EQ(listed, (std::set<std::string>{module->fileName, metadata->fileName, extra->fileName}));
  for (const auto& name : listed)
    EXPECT_EQ(ReadAll(app / "BuildinFiles/Main" / name), ReadAll(out_ / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(app / "BuildinFiles/Main/PackageManifest_Main.version"));
  EXPECT_TRUE(std::filesystem::exists(app / "BuildinFiles/Main/PackageManifest_Main_2.0.0.json"));
  // Assets/P is outside the --buildin-match pattern, so its bundle is in the package but not among
  // the copied files.
  EXPECT_FALSE(
      std::filesystem::exists(app / "BuildinFiles/Main" / file("Assets/P/a.txt")->fileName));

  // Extra inputs must name a location inside the package and an existing file.
  PackOptions o{content_, out_, "Main", "2.0.1", std::nullopt};
  o.extraInputs.push_back(ModuleInput("../Evil", dir_.path() / "build/FightCore.so"));
  EXPECT_FALSE(BuildPackage(o).ok);
  // Assigning replaces the list, so the missing file is now the only reason to refuse.
  o.extraInputs = {RawInput("Assets/X.bytes", dir_.path() / "missing")};
  EXPECT_FALSE(BuildPackage(o).ok);
}

TEST_F(PackerTest, SigningAddsAVerifyingSignatureAndChangesNoOtherFile) {
  const auto key = assets::test::WriteKeyPair(dir_.path() / "keys", "publisher");
  const std::filesystem::path plainOut = dir_.path() / "unsigned";
  const std::filesystem::path app = dir_.path() / "app/BuildinFiles";
  // The unsigned baseline uses the same content and version, because the version is part of the
  // file names compared below.
  ASSERT_TRUE(BuildPackage({content_, plainOut, "Main", "1.0.0", std::nullopt}).ok);
  // The command line, as the build runs it, with the built-in copy.
  std::string cmd = std::string(KORVO_PACK_EXE) + " --content " + content_.string() + " --out " +
                    out_.string() + " --version 1.0.0 --buildin-out " + app.string() +
                    " --buildin-match 'Assets/P/**' --sign-key " + key.privateKey.string() +
                    " > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  const std::string sigName = "PackageManifest_Main_1.0.0.sig";
  std::set<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(out_)) {
    const std::string name = e.path().filename().string();
    names.insert(name);
    // The signature has no counterpart in the unsigned folder, so it can't be compared.
    if (name == sigName) continue;
    EXPECT_EQ(ReadAll(e.path()), ReadAll(plainOut / name)) << name;
  }
  size_t plainCount = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(plainOut)) ++plainCount;
  // The loop only shows that the files present match. The count shows that none is missing: all
  // the unsigned files plus the signature.
  EXPECT_EQ(names.size(), plainCount + 1);
  EXPECT_TRUE(names.count(sigName));
  auto loadedKey = assets::ManifestKey::Load(key.publicKey.string());
  ASSERT_TRUE(loadedKey) << loadedKey.error();
  const auto publicKey = loadedKey.value();
  // The built-in copy must verify on its own too, from the manifest and signature in its Main
  // subfolder.
  for (const std::filesystem::path& folder : {out_, app / "Main"}) {
    auto json = assets::ReadFileText(folder / "PackageManifest_Main_1.0.0.json");
    auto sig = assets::ReadFileText(folder / sigName);
    ASSERT_TRUE(json && sig) << folder;
    auto verified = assets::CheckManifestSignature(*publicKey, json.value(), sig.value(), sigName);
    EXPECT_TRUE(verified) << folder << ": " << (verified ? "" : verified.error());
  }

  // A key that cannot sign fails the build before anything is written.
  PackOptions o{content_, dir_.path() / "refused", "Main", "1.0.0", std::nullopt};
  // Passes the public half of the pair, a key file that exists but can't sign.
  o.signKey = key.publicKey;
  PackResult refused = BuildPackage(o);
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(refused.error, ::testing::HasSubstr("no Ed25519 private key"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "refused"));
}

}  // namespace
}  // namespace korvo::pack
