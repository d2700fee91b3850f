/*
 * Loads assets from freshly packed content and checks the results, the handle lifetimes and the
 * failures. The fixture's Pack must run before Init, since a package reads what was packed; loads
 * then return handles that share reference-counted entries, and UnloadUnusedAssets drops the
 * entries nobody holds. Tests in PackageModeTest run once for EditorSimulate and once for Offline,
 * while OfflinePackageTest damages or replaces the built files and services. Failed loads are
 * expected to report through the handle's status and error text.
 */
#include "platform/assets/Package.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <sstream>

#include "platform/assets/AssetTypes.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/FrameServices.h"
#include "tests/platform/assets/PackageFixture.h"

namespace assets {
namespace {

using test::Loc;

// One line per asset kind, from what the loaded objects hold.
std::string Describe(Package& p) {
  std::ostringstream out;
  // The handle is a temporary that ends with this statement. The object returned by GetAssetObject
  // keeps itself alive, so it can still be read below.
  auto text = p.LoadAssetSync<TextAsset>(Loc("Json/Config.json"))->GetAssetObject<TextAsset>();
  auto bytes = p.LoadAssetSync<TextAsset>(Loc("Json/Table.bytes"))->GetAssetObject<TextAsset>();
  auto tex = p.LoadAssetSync<Texture2D>(Loc("UI/icon.png"))->GetAssetObject<Texture2D>();
  auto tmpl =
      p.LoadAssetSync<TemplateAsset>(Loc("UI/Panel.template"))->GetAssetObject<TemplateAsset>();
  auto clip = p.LoadAssetSync<AudioClip>(Loc("Other/Audio/hit.wav"))->GetAssetObject<AudioClip>();
  auto settings =
      p.LoadAssetSync<SettingsAsset>(Loc("Settings/Hud.settings"))->GetAssetObject<SettingsAsset>();
  auto raw = p.LoadRawFileSync(Loc("Dll/FightCore.dll.bytes"))->GetRawFileData();
  // Gives a readable mismatch in the caller's comparison instead of dereferencing null after a
  // failed load.
  if (!text || !bytes || !tex || !tmpl || !clip || !settings || !raw) return "missing asset";
  unsigned sum = 0;
  // Multiplying by 31 makes the sum depend on order: bytes 1, 2 give 33 and bytes 2, 1 give 63,
  // where a plain sum is 3 for both. Unsigned arithmetic wraps, so large images are well defined.
  for (uint8_t v : tex->pixels()) sum = sum * 31 + v;
  // The casts to int print byte values as numbers; a uint8_t would be streamed as a character.
  out << text->text() << "|" << bytes->bytes().size() << ":" << int(bytes->bytes()[3]) << "|"
      << tex->width() << "x" << tex->height() << ":" << sum << "|" << tmpl->Document().dump() << "|"
      << clip->name() << ":" << clip->channels() << ":" << clip->frequency() << ":"
      << clip->samples() << "|" << settings->Document().dump() << "|" << raw->size() << ":"
      << int((*raw)[0]);
  return out.str();
}

class PackageModeTest : public test::PackageFixture,
                        public ::testing::WithParamInterface<PlayMode> {};

TEST_P(PackageModeTest, EveryKindLoadsIdenticallyInBothModes) {
  Pack();
  auto init = Init(GetParam());
  ASSERT_EQ(init->Status(), OperationStatus::Succeed) << init->Error();
  EXPECT_EQ(package_->InitializeStatus(), OperationStatus::Succeed);
  EXPECT_EQ(
      Describe(*package_), R"({"speed": 3}|4:255|6x4:)" +
                               [] {
                                 // Decodes the same PNG directly and repeats the checksum of
                                 // Describe, so the expected value needs no fixed number and any
                                 // pixel changed by packing or loading shows up. The two loops
                                 // must stay the same.
                                 auto tex = Texture2D::DecodePng(test::MakePng(6, 4)).value();
                                 unsigned sum = 0;
                                 for (uint8_t v : tex->pixels()) sum = sum * 31 + v;
                                 return std::to_string(sum);
                               }() +
                               R"(|{"name":"Panel","children":[{"name":"Title"}]}|hit:1:8000:4|)" +
                               R"({"type":"HudSettings","near":2.5}|5:9)");
  if (GetParam() == PlayMode::Offline) {
    EXPECT_GT(decryption_->streamsOpened, 0);  // the Stream bundles went through the service
    EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");
  }
}

TEST_P(PackageModeTest, LocationsResolveWithOrWithoutExtension) {
  Pack();
  Init(GetParam());
  auto noExt = package_->LoadAssetSync<Texture2D>(Loc("UI/icon"));
  EXPECT_EQ(noExt->Status(), OperationStatus::Succeed) << noExt->LastError();
  // The handle reports the full location it resolved to, not the shortened one that was asked for.
  EXPECT_EQ(noExt->Location(), Loc("UI/icon.png"));
  // Raw files can drop one or both parts of ".dll.bytes"; this call and the next reach the same
  // file.
  auto raw = package_->LoadRawFileSync(Loc("Dll/FightCore"));
  EXPECT_EQ(raw->Status(), OperationStatus::Succeed) << raw->LastError();
  EXPECT_EQ(package_->LoadRawFileSync(Loc("Dll/FightCore.dll"))->Status(),
            OperationStatus::Succeed);
  EXPECT_TRUE(package_->CheckLocationValid(Loc("Scene/Login")));

  // A wrong request still returns a usable handle, marked Failed with a reason. Asking for the
  // wrong type, or mixing up the raw and the asset loader, fails even though the location exists.
  struct Failure {
    std::shared_ptr<HandleBase> handle;
    const char* error;
  } failures[] = {
      {package_->LoadAssetSync(Loc("UI/missing")), "Not found asset"},
      {package_->LoadAssetSync<Texture2D>(Loc("Json/Config.json")), "not of the requested type"},
      {package_->LoadAssetSync(Loc("Dll/FightCore.dll.bytes")), "is a raw file"},
      {package_->LoadRawFileSync(Loc("Json/Config.json")), "is not a raw file"},
  };
  for (auto& f : failures) {
    EXPECT_EQ(f.handle->Status(), OperationStatus::Failed) << f.error;
    EXPECT_NE(f.handle->LastError().find(f.error), std::string::npos) << f.handle->LastError();
  }
  EXPECT_EQ(package_->LoadAssetSync(Loc("UI/missing"))->AssetObject(), nullptr);
}

TEST_P(PackageModeTest, HandlesShareRefCountedEntriesAndUnloadTalliesBytes) {
  Pack();
  Init(GetParam());
  auto a = package_->LoadAssetSync<TextAsset>(Loc("Json/Config.json"));
  // The location has no extension, yet it resolves to the entry that a already holds. That is why
  // both see one object and the count is 2.
  auto b = package_->LoadAssetAsync<TextAsset>(Loc("Json/Config"));
  EXPECT_TRUE(b->IsDone());  // already loaded: done at once
  EXPECT_EQ(a->AssetObject(), b->AssetObject());
  EXPECT_EQ(package_->RefCount(Loc("Json/Config.json")), 2);

  int calls = 0;
  b->AddCompleted([&](AssetHandle& h) {
    ++calls;
    EXPECT_EQ(h.Status(), OperationStatus::Succeed);
  });
  EXPECT_EQ(calls, 1);  // fires at once when already done

  auto tex = package_->LoadAssetSync<Texture2D>(Loc("UI/icon.png"));
  // Owns the object itself and does not count as a reference of the package, so it cannot stop the
  // unload below.
  std::shared_ptr<TextAsset> kept = a->GetAssetObject<TextAsset>();
  a->Release();
  a->Release();  // a second release changes nothing
  EXPECT_FALSE(a->IsValid());
  EXPECT_EQ(a->AssetObject(), nullptr);
  EXPECT_EQ(a->Status(), OperationStatus::None);
  EXPECT_EQ(package_->RefCount(Loc("Json/Config.json")), 1);

  EXPECT_EQ(package_->UnloadUnusedAssets().assetCount, 0);  // both still held
  b->Release();
  UnloadResult freed = package_->UnloadUnusedAssets();
  EXPECT_EQ(freed.assetCount, 1);
  EXPECT_EQ(freed.bytes, kept->ByteSize());
  EXPECT_EQ(kept->text(), R"({"speed": 3})");  // the caller's object outlives the unload
  // -1 means that no entry is loaded, unlike 0, which is an entry still loaded but held by nobody.
  EXPECT_EQ(package_->RefCount(Loc("Json/Config.json")), -1);
  // 6 x 4 pixels at 4 bytes each, so 96 bytes.
  EXPECT_EQ(package_->LoadedBytes(), 6u * 4 * 4);  // the texture stays
  tex->Release();
  EXPECT_EQ(package_->UnloadUnusedAssets().bytes, 6u * 4 * 4);
  EXPECT_EQ(package_->LoadedCount(), 0u);
}

// The reference goes with the handle's last holder, on every way out (exceptions included); an
// explicit Release gives it back at once for every holder, and the handle's end adds nothing.
TEST_P(PackageModeTest, AHandleGivesItsReferenceBackWhenItsLastHolderGoes) {
  Pack();
  Init(GetParam());
  const std::string config = Loc("Json/Config.json");
  auto load = [&] { return package_->LoadAssetSync<TextAsset>(config); };
  {
    auto handle = load();
    // Copies the shared pointer, not the handle, so the package still counts one reference.
    auto copy = handle;
    EXPECT_EQ(package_->RefCount(config), 1);  // one handle, one reference
    handle.reset();
    EXPECT_EQ(package_->RefCount(config), 1);
  }
  // The entry stays loaded at 0 until UnloadUnusedAssets runs; giving back the last reference does
  // not free it.
  EXPECT_EQ(package_->RefCount(config), 0);
  auto thrower = [&] {
    auto handle = load();
    throw std::runtime_error("step failed");
  };
  EXPECT_THROW(thrower(), std::runtime_error);
  EXPECT_EQ(package_->RefCount(config), 0);

  // Two loads make two handles and a count of 2. Since copy is the same handle as kept, one
  // Release invalidates both names and lowers the count by just 1.
  auto kept = load(), other = load();
  auto copy = kept;
  kept->Release();
  EXPECT_FALSE(copy->IsValid());
  EXPECT_EQ(package_->RefCount(config), 1);
  kept.reset();
  copy.reset();
  EXPECT_EQ(package_->RefCount(config), 1);  // released already: nothing more
  other.reset();
  // Repeated loads used one entry, so a single asset is unloaded.
  EXPECT_EQ(package_->UnloadUnusedAssets().assetCount, 1);
}

TEST_P(PackageModeTest, AsyncLoadsCompleteOverSteppedFrames) {
  Pack();
  Init(GetParam());
  AssetSystem::Initialize();
  auto text = package_->LoadAssetAsync<TextAsset>(Loc("Json/Config"));
  auto clip = package_->LoadAssetAsync(Loc("Other/Audio/hit"));
  auto raw = package_->LoadRawFileAsync(Loc("Dll/FightCore.dll.bytes"));
  // Shared log of the callbacks; its order and length show when each one ran and that none ran
  // twice.
  std::vector<std::string> order;
  text->AddCompleted([&](AssetHandle&) { order.push_back("text"); });
  clip->AddCompleted(
      [&](AssetHandle& h) { order.push_back("clip:" + std::string(StatusName(h.Status()))); });
  raw->AddCompleted([&](RawFileHandle& h) {
    order.push_back("raw:" + std::to_string(h.GetRawFileData()->size()));
  });
  // Starting a load of something not yet loaded finishes nothing by itself, so callbacks can still
  // be added before it completes.
  EXPECT_EQ(text->Status(), OperationStatus::Processing);
  EXPECT_FALSE(clip->IsDone());
  EXPECT_TRUE(order.empty());

  // A pending load finished on demand fires its callback once, now.
  text->WaitForAsyncComplete();
  EXPECT_EQ(order, std::vector<std::string>{"text"});

  engine::FrameServices::UpdateAll();  // the frame loop's asset step
  // One step completes both remaining loads in the order they were requested, and text is not
  // reported again.
  EXPECT_EQ(order, (std::vector<std::string>{"text", "clip:Succeed", "raw:5"}));
  EXPECT_NE(clip->GetAssetObject<AudioClip>(), nullptr);
  engine::FrameServices::UpdateAll();
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(AssetSystem::PendingOperationCount(), 0u);
}

// The generator turns the mode into a readable test name suffix, which googletest requires to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modes, PackageModeTest,
                         ::testing::Values(PlayMode::EditorSimulate, PlayMode::Offline),
                         [](const auto& info) {
                           return info.param == PlayMode::Offline ? "Offline" : "EditorSimulate";
                         });

class OfflinePackageTest : public test::PackageFixture {};

TEST_F(OfflinePackageTest, CorruptOrMissingBundlesFailTheirHandlesOnly) {
  Pack();
  ASSERT_EQ(Init(PlayMode::Offline)->Status(), OperationStatus::Succeed);
  // The files are damaged after a successful Init, so the errors below come from loading a bundle.
  // Flipping bits of the middle byte keeps the file size, so the damage can be noticed only from
  // the content.
  auto uiFile = BundleFile("Assets/HotUpdateResources/UI#Offset32");
  auto bytes = test::ReadAll(uiFile);
  bytes[bytes.size() / 2] ^= 0x5a;
  test::WriteFile(uiFile, bytes);
  std::filesystem::remove(BundleFile("Assets/HotUpdateResources/Other/Audio#Stream"));

  auto corrupt = package_->LoadAssetSync(Loc("UI/icon.png"));
  EXPECT_EQ(corrupt->Status(), OperationStatus::Failed);
  EXPECT_NE(corrupt->LastError().find("is corrupt"), std::string::npos) << corrupt->LastError();
  auto missing = package_->LoadAssetAsync(Loc("Other/Audio/hit.wav"));
  // The missing bundle goes through the asynchronous path, where the failure appears once the load
  // is stepped.
  AssetSystem::Update();
  EXPECT_EQ(missing->Status(), OperationStatus::Failed);
  EXPECT_NE(missing->LastError().find("Cannot open file"), std::string::npos)
      << missing->LastError();
  EXPECT_EQ(package_->LoadAssetSync(Loc("Json/Config.json"))->Status(), OperationStatus::Succeed);

  // A failed entry is tried again once its file is good.
  test::WriteFile(uiFile, [&] {
    // XOR with the same value a second time restores the original byte, so the file is good again.
    bytes[bytes.size() / 2] ^= 0x5a;
    return bytes;
  }());
  EXPECT_EQ(package_->LoadAssetSync(Loc("UI/icon.png"))->Status(), OperationStatus::Succeed);
}

TEST_F(OfflinePackageTest, ManyBundlesLoadWithoutHoldingAFilePerBundle) {
  // Files are grouped by folder, so 40 folders give 40 separate bundles.
  for (int i = 0; i < 40; ++i)
    test::WriteFile(content_ / Loc("Many/F" + std::to_string(i) + "/t.txt"), std::to_string(i));
  Pack();
  ASSERT_EQ(Init(PlayMode::Offline)->Status(), OperationStatus::Succeed);
  auto openFiles = [] {
    int n = 0;
    // Lists the process's open descriptors through Linux's /proc. The iterator holds a descriptor
    // of its own in both counts, so it cancels out in the difference.
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
      n += e.path().empty() ? 0 : 1;
    return n;
  };
  int before = openFiles();
  std::vector<std::shared_ptr<AssetHandle>> held;
  // The second round finds the entries still held by the first. It adds 40 more handles but no new
  // assets, which is why the final unload counts 40 and not 80.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 40; ++i) {
      auto h = package_->LoadAssetSync<TextAsset>(Loc("Many/F" + std::to_string(i) + "/t"));
      ASSERT_EQ(h->Status(), OperationStatus::Succeed) << h->LastError();
      EXPECT_EQ(h->GetAssetObject<TextAsset>()->text(), std::to_string(i));
      held.push_back(h);
    }
  // Allows a few unrelated descriptors, yet stays far below the 40 that one open file per bundle
  // would take.
  EXPECT_LE(openFiles() - before, 10);
  for (auto& h : held) h->Release();
  EXPECT_EQ(package_->UnloadUnusedAssets().assetCount, 40);
}

TEST_F(OfflinePackageTest, EncryptedBundlesNeedAWorkingDecryptionService) {
  Pack();
  package_ = AssetSystem::CreatePackage("Main");
  // Initializes the package directly in order to pass a null decryption service. Only loads that
  // need decryption should fail, so the Json bundle still loads at the end.
  package_->InitializeAsync(OfflineParameters{built_, nullptr})->WaitForAsyncComplete();
  auto h = package_->LoadAssetSync(Loc("Other/Audio/hit.wav"));
  EXPECT_EQ(h->Status(), OperationStatus::Failed);
  EXPECT_NE(h->LastError().find("no decryption service"), std::string::npos) << h->LastError();
  EXPECT_EQ(package_->LoadAssetSync(Loc("Json/Config.json"))->Status(), OperationStatus::Succeed);

  // Replaces just the stream method. The exception has to be caught during the load and its text
  // passed on in the handle's error.
  class Throwing : public test::TestDecryption {
    std::unique_ptr<ReadStream> LoadFromStream(const DecryptFileInfo&) override {
      throw std::runtime_error("not implemented");
    }
  };
  // CreatePackage returns null for a name already in use, so the old package has to go first. Its
  // pointer is replaced right after.
  AssetSystem::DestroyPackage("Main");
  package_ = AssetSystem::CreatePackage("Main");
  package_->InitializeAsync(OfflineParameters{built_, std::make_shared<Throwing>()})
      ->WaitForAsyncComplete();
  h = package_->LoadAssetSync(Loc("Other/Audio/hit.wav"));
  EXPECT_EQ(h->Status(), OperationStatus::Failed);
  EXPECT_NE(h->LastError().find("not implemented"), std::string::npos) << h->LastError();
}

TEST_F(OfflinePackageTest, InitializationFailsOnBadPackageFiles) {
  auto r = Pack("2.0");
  const auto root = built_ / "Main";
  // The edited manifest gains one trailing space and is still valid JSON, so the hash is what
  // gives it away. The version case puts a path in the version file, which must be refused as a
  // version.
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* error;
  } cases[] = {
      {"missing version file", [&] { std::filesystem::remove(root / VersionFileName("Main")); },
       "Cannot open file"},
      {"version names another place",
       [&] { test::WriteFile(root / VersionFileName("Main"), "../../x"); },
       "Invalid package version"},
      {"edited manifest",
       [&] { test::WriteFile(root / ManifestFileName("Main", "2.0"), r.manifest.ToJson() + " "); },
       "Manifest hash mismatch"},
      {"unsafe file name",
       [&] {
         auto m = r.manifest;
         m.bundles[0].fileName = "../../evil";
         std::string json = m.ToJson();
         test::WriteFile(root / ManifestFileName("Main", "2.0"), json);
         // The hash is rewritten to match the changed manifest. Without this the load would stop
         // at the hash mismatch and the file name check would not be reached.
         test::WriteFile(root / ManifestHashFileName("Main", "2.0"),
                         Md5Hex(std::vector<uint8_t>(json.begin(), json.end())));
       },
       "unsafe file name"},
  };
  for (auto& c : cases) {
    // Packing again undoes the damage of the previous case, so that cases do not affect one
    // another.
    Pack("2.0");
    c.damage();
    AssetSystem::Destroy();
    auto op = Init(PlayMode::Offline);
    EXPECT_EQ(op->Status(), OperationStatus::Failed) << c.what;
    EXPECT_EQ(package_->InitializeStatus(), OperationStatus::Failed) << c.what;
    EXPECT_NE(op->Error().find(c.error), std::string::npos) << c.what << ": " << op->Error();
    // Loading from a package that failed to initialize still returns a handle, and its error gives
    // the reason.
    auto h = package_->LoadAssetSync(Loc("Json/Config.json"));
    EXPECT_NE(h->LastError().find("not initialized"), std::string::npos) << c.what;
  }
}

TEST_F(OfflinePackageTest, PackagesAndTheDefaultPackage) {
  Pack();
  // No default package is set yet, so the static call has to fail through its handle.
  EXPECT_EQ(AssetSystem::LoadAssetSync(Loc("Json/Config.json"))->Status(), OperationStatus::Failed);
  ASSERT_EQ(Init(PlayMode::Offline)->Status(), OperationStatus::Succeed);
  EXPECT_EQ(AssetSystem::CreatePackage("Main"), nullptr);
  EXPECT_EQ(AssetSystem::TryGetPackage("Other"), nullptr);
  EXPECT_EQ(AssetSystem::TryGetPackage("Main"), package_);
  AssetSystem::SetDefaultPackage(package_);
  EXPECT_EQ(AssetSystem::LoadAssetSync<TextAsset>(Loc("Json/Config"))->Status(),
            OperationStatus::Succeed);
  EXPECT_EQ(AssetSystem::LoadRawFileSync(Loc("Dll/FightCore.dll.bytes"))->GetRawFileText(),
            std::string("\x09\x08\x07\x06\x05"));
  // Creating the package accepts this name; the refusal comes from InitializeAsync. Joined to the
  // "sub" folder below, "../Main" would lead back to the package that was really built, so the
  // error cannot come from absent files.
  Package* escaping = AssetSystem::CreatePackage("../Main");
  auto refused = escaping->InitializeAsync(OfflineParameters{built_ / "sub", decryption_});
  refused->WaitForAsyncComplete();
  EXPECT_NE(refused->Error().find("Invalid package name"), std::string::npos) << refused->Error();
  // A second initialization is refused at once, without waiting, and leaves the working package in
  // its Succeed state.
  auto again = package_->InitializeAsync(OfflineParameters{built_, decryption_});
  EXPECT_EQ(again->Status(), OperationStatus::Failed);
  EXPECT_EQ(package_->InitializeStatus(), OperationStatus::Succeed);
}

}  // namespace
}  // namespace assets
