/*
 * Runs the hot-logic loader against a throwaway content folder and checks its console lines, its
 * errors and the reference counts it leaves behind. The fixture fills the folder with three
 * metadata images, stored as they are, and two logic modules, stored encrypted. A test first swaps
 * or removes files, then opens the package over the folder, starts a routine that awaits the
 * loader and steps six frames. What the loader did is read back from the captured console and from
 * the error string that the awaiting routine fills in.
 */
#include "startup/InitEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/BoxKorvoDll.h"
#include "core/Exceptions.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/modules/Module.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;
using engine::LogLevel;
using ::testing::ElementsAreArray;

const std::string kDll = "Assets/HotUpdateResources/Dll/";

// An unreadable path is reported as a non-fatal failure and yields an empty vector, so the caller
// carries on with no bytes.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  // Stream-buffer iterators hand over raw bytes, where formatted extraction would skip those that
  // look like whitespace.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncation lets a test replace a file that SetUp has already put in the folder.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Has no behaviour of its own: it only gives the tests a component to start routines on.
struct Host : engine::Component {};

// Awaits the loader the way the boot screen does, and notes how it ended.
engine::Routine Boot(std::string* error) {
  // A failure inside the loader comes out of the co_await, so the try has to enclose it. On
  // success the string stays as the caller made it, which is why the tests compare it with "". The
  // routine writes through the pointer, so the string must outlive it.
  try {
    co_await korvo::InitEngine::LoadHotLogic();
    engine::Console::Log("boot: logic loaded");
  } catch (const std::exception& e) {
    *error = e.what();
  }
}

// Has no handler, so a loader failure leaves this routine too and it is up to the scheduler to
// report it.
engine::Routine BootWithoutCatch() {
  co_await korvo::InitEngine::LoadHotLogic();
  engine::Console::Log("boot: logic loaded");
}

class InitEngineTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    // Shared by all tests of the process, so each gets its own folder; the process id in the name
    // keeps parallel runs apart.
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() /
            ("korvo-initengine-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
    engine::Console::SetStderrEnabled(false);
    for (const char* name : {"mscorlib", "System", "System.Core"})
      Put(name, ReadFile(std::string(KORVO_SOURCE_DIR) + "/content/logic/metadata/" + name +
                         ".dll.bytes"));
    Put("FightCore", Scrambled(KORVO_FIGHTCORE_MODULE));
    Put("HotUpdateScripts", Scrambled(KORVO_HOTUPDATE_MODULE));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // EncryptDll works on the vector in place, so the file on disk is left as it was and the result
  // can be put in the package or compared with what the package holds.
  static std::vector<uint8_t> Scrambled(const char* path) {
    std::vector<uint8_t> bytes = ReadFile(path);
    korvo::BoxKorvoDll::EncryptDll(bytes);
    return bytes;
  }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(root_ / (kDll + name + ".dll.bytes"), bytes);
  }
  void Remove(const std::string& name) { fs::remove(root_ / (kDll + name + ".dll.bytes")); }

  // The package "Main" over the content folder, as the default package.
  assets::Package& OpenPackage() {
    assets::AssetSystem::Initialize();
    assets::Package* p = assets::AssetSystem::CreatePackage("Main");
    EXPECT_NE(p, nullptr);
    // The package is rooted at root_, so assets are addressed by paths such as kDll +
    // "FightCore.dll.bytes", the same ones that Put and Remove build.
    auto op = p->InitializeAsync(assets::EditorSimulateParameters{root_});
    // The operation is expected to be complete after this single update; the check below fails
    // otherwise.
    assets::AssetSystem::Update();
    EXPECT_TRUE(op->IsDone());
    assets::AssetSystem::SetDefaultPackage(p);
    return *p;
  }

  Host& MakeHost() { return engine::SceneObject::Create("Updater").AddComponent<Host>(); }

  // Info and error lines, with a marker before each frame.
  void RunFrames(int frames) {
    for (int i = 1; i <= frames; ++i) {
      // Logged before the step, so whatever a frame prints follows its own marker. Lines ahead of
      // "-- frame 1" were printed by StartRoutine itself.
      engine::Console::Log("-- frame " + std::to_string(i));
      engine::Engine::Step(0.25f);
    }
  }

  fs::path root_;
  engine::ConsoleCapture console;
};

// The routine runs inside StartRoutine up to its first wait, so the mscorlib lines come before
// frame 1. System and System.Core follow in frames 1 and 2, FightCore in 3 at progress 0.75,
// HotUpdateScripts in 4 at progress 1. The awaiting routine goes on in frame 5, and frame 6 prints
// nothing.
TEST_F(InitEngineTest, LoadsEachImageAndModuleInItsOwnFrameWithTheExactLines) {
  assets::Package& package = OpenPackage();
  std::string error;
  MakeHost().StartRoutine(Boot(&error));
  RunFrames(6);

  const std::vector<std::string> expected = {
      "[GameLog] LoadMetadataForAOTAssembly:mscorlib",
      "[GameLog] LoadMetadataForAOTAssembly:" + kDll + "mscorlib.dll.bytes. mode:SuperSet ret:OK",
      "-- frame 1",
      "[GameLog] LoadMetadataForAOTAssembly:System",
      "[GameLog] LoadMetadataForAOTAssembly:" + kDll + "System.dll.bytes. mode:SuperSet ret:OK",
      "-- frame 2",
      "[GameLog] LoadMetadataForAOTAssembly:System.Core",
      "[GameLog] LoadMetadataForAOTAssembly:" + kDll +
          "System.Core.dll.bytes. mode:SuperSet ret:OK",
      "-- frame 3",
      "0.75Load HotUpdate Assembly:FightCore FightCore, Version=1.0.0",
      "-- frame 4",
      "1Load HotUpdate Assembly:HotUpdateScripts HotUpdateScripts, Version=1.0.0",
      "-- frame 5",
      "boot: logic loaded",
      "-- frame 6",
  };
  // The match covers order and length, so one extra or missing Info or error line fails the test.
  EXPECT_THAT(console.Lines(), ElementsAreArray(expected));
  EXPECT_EQ(error, "");

  // Every raw-file handle was released, and the package still holds the bytes as packed.
  for (const char* name : {"mscorlib", "System", "System.Core", "FightCore", "HotUpdateScripts"})
    EXPECT_EQ(package.RefCount(kDll + name + ".dll.bytes"), 0) << name;
  auto again = assets::AssetSystem::LoadRawFileSync(kDll + "FightCore.dll.bytes");
  ASSERT_TRUE(again->GetRawFileData());
  // Had the loader decrypted inside the package's own buffer, plain bytes would come back here.
  EXPECT_EQ(*again->GetRawFileData(), Scrambled(KORVO_FIGHTCORE_MODULE));
  again->Release();

  // The login scene's component is a type of the loaded module.
  console.Clear();
  ASSERT_NE(engine::SceneManager::LoadScene(engine::Json::parse(
                R"({"name": "Login", "objects": [{"name": "LoginLogic",
                    "components": [{"type": "LoginSceneLogic"}]}]})")),
            nullptr);
  engine::Engine::Step(0.25f);
  // The console was cleared before the scene was loaded, so this line can only come from the load
  // or from the step.
  EXPECT_TRUE(console.Has(LogLevel::Info, "HotUpdateScripts: game logic running"));
}

// Modules load in order, so the line for FightCore at 0.75 is still printed before the second one
// fails. The error travels through the await into Boot.
TEST_F(InitEngineTest, MissingLogicModuleEndsTheRoutineAfterFightCoreWithFileNotFound) {
  Remove("HotUpdateScripts");
  OpenPackage();
  std::string error;
  MakeHost().StartRoutine(Boot(&error));
  RunFrames(6);

  EXPECT_EQ(error, "DLL not found in: " + kDll + "HotUpdateScripts.dll.bytes");
  EXPECT_TRUE(console.Has(LogLevel::Info,
                          "0.75Load HotUpdate Assembly:FightCore FightCore, Version=1.0.0"));
  EXPECT_FALSE(console.Contains("Load HotUpdate Assembly:HotUpdateScripts"));
  EXPECT_FALSE(console.Contains("boot: logic loaded"));
}

TEST_F(InitEngineTest, UncaughtLoaderErrorEndsTheAwaitingRoutineAndIsLoggedOnce) {
  Remove("HotUpdateScripts");
  OpenPackage();
  MakeHost().StartRoutine(BootWithoutCatch());
  RunFrames(6);

  EXPECT_FALSE(console.Contains("boot: logic loaded"));
  // The error passes through both the loader and the routine awaiting it, yet must be logged a
  // single time. The running count of 0 below shows that neither of them lingers.
  int reported = 0;
  for (const std::string& line : console.Lines(LogLevel::Exception))
    if (line.find("DLL not found in: " + kDll + "HotUpdateScripts.dll.bytes") != std::string::npos)
      ++reported;
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(engine::RoutineScheduler::RunningCount(), 0);
}

// Here the module skips the encryption step. The loader's decoding then turns good bytes into bad
// ones, and the image check refuses them for lacking the ELF magic.
TEST_F(InitEngineTest, ModuleLeftPlainInThePackageFailsInTheLoad) {
  Put("FightCore", ReadFile(KORVO_FIGHTCORE_MODULE));
  assets::Package& package = OpenPackage();
  std::string error;
  MakeHost().StartRoutine(Boot(&error));
  RunFrames(6);

  EXPECT_EQ(error, "Bad module image: not an ELF image (bad magic)");
  EXPECT_FALSE(console.Contains("Load HotUpdate Assembly:"));
  // The handle must be given back even though the load threw; 0 means requested and released.
  EXPECT_EQ(package.RefCount(kDll + "FightCore.dll.bytes"), 0);
  EXPECT_EQ(package.RefCount(kDll + "HotUpdateScripts.dll.bytes"), -1);  // never asked for
}

// A missing metadata image does not stop the loader, while a missing logic module does. The name
// is announced, an error takes the place of the result line, and System.Core is still loaded
// afterwards.
TEST_F(InitEngineTest, MissingMetadataImageIsLoggedAndLoadingGoesOn) {
  Remove("System");
  OpenPackage();
  std::string error;
  MakeHost().StartRoutine(Boot(&error));
  RunFrames(6);

  EXPECT_TRUE(console.Has(LogLevel::Info, "[GameLog] LoadMetadataForAOTAssembly:System"));
  EXPECT_TRUE(console.Has(LogLevel::Error, "<color=#db4259>[Error]</color> DLL not found in: " +
                                               kDll + "System.dll.bytes"));
  // The announcement has no folder and no mode, so this looks for the result line alone.
  EXPECT_FALSE(console.Contains(kDll + "System.dll.bytes. mode:"));
  EXPECT_TRUE(console.Has(LogLevel::Info, "[GameLog] LoadMetadataForAOTAssembly:" + kDll +
                                              "System.Core.dll.bytes. mode:SuperSet ret:OK"));
  EXPECT_TRUE(console.Contains("boot: logic loaded"));
  EXPECT_EQ(error, "");
}

// The file exists but holds twelve bytes of text. The refusal shows up as the ret value of an
// ordinary Info line, and the modules are loaded all the same.
TEST_F(InitEngineTest, RefusedMetadataImageIsOnlyLogged) {
  Put("mscorlib", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  OpenPackage();
  std::string error;
  MakeHost().StartRoutine(Boot(&error));
  RunFrames(6);

  EXPECT_TRUE(
      console.Has(LogLevel::Info, "[GameLog] LoadMetadataForAOTAssembly:" + kDll +
                                      "mscorlib.dll.bytes. mode:SuperSet ret:BadImageFormat"));
  EXPECT_TRUE(console.Contains("boot: logic loaded"));
}

}  // namespace
