/*
 * Takes native modules from raw bytes to running components. A test reads a shared object, may
 * pass it through EncryptDll as the package does, and hands it to LoadModule; the types it
 * registers are then found in TypeRegistry and created by name from a JSON scene. Console lines
 * written by the modules show that their code ran with the right field values. The failure tests
 * turn ModuleLoadError into text with LoadError and compare it, so the wording of the loader's
 * messages is part of what is checked.
 */
#include "platform/modules/Module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/BaseBehaviour.h"
#include "core/BoxKorvoDll.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/TypeRegistry.h"
#include "tests/support/EngineFixture.h"

namespace {

using ::testing::HasSubstr;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. An unopened file
// is reported as a failure and yields an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the package holds and the loader recovers: scrambled, then unscrambled in place.
std::vector<uint8_t> ThroughPackage(std::vector<uint8_t> bytes) {
  // EncryptDll changes the bytes in place and undoes itself, so the first call scrambles and the
  // second restores.
  korvo::BoxKorvoDll::EncryptDll(bytes);
  korvo::BoxKorvoDll::EncryptDll(bytes);
  return bytes;
}

// Reduces a load to one string that a table can compare. Success gives "(loaded)", which matches
// none of the expected errors; an exception of another type passes through and fails the test.
std::string LoadError(std::span<const uint8_t> bytes) {
  try {
    modules::LoadModule(bytes);
  } catch (const modules::ModuleLoadError& e) {
    return e.what();
  }
  return "(loaded)";
}

class ModuleTest : public korvo::test::EngineTest {
 protected:
  engine::ConsoleCapture console;
};

TEST_F(ModuleTest, LoadedModuleRegistersTypesThatASceneCreatesByName) {
  std::vector<uint8_t> plain = ReadFile(KORVO_FIGHTCORE_MODULE);
  std::vector<uint8_t> scrambled = plain;
  korvo::BoxKorvoDll::EncryptDll(scrambled);
  // Without this check, a scrambler that did nothing would let the round trip below pass.
  ASSERT_NE(scrambled, plain);

  const modules::Module& m = modules::LoadModule(korvo::BoxKorvoDll::EncryptDll(scrambled));
  EXPECT_EQ(m.FullName(), "FightCore, Version=1.0.0");
  // The short name is the part of the full name before the comma. FindModule takes the short name
  // here and the full name in a later test.
  EXPECT_EQ(m.Name(), "FightCore");
  EXPECT_EQ(modules::FindModule("FightCore"), &m);
  EXPECT_NE(m.FindSymbol("korvo_module_register"), nullptr);
  ASSERT_NE(engine::TypeRegistry::Find("FightStats"), nullptr);

  auto scene = engine::Json::parse(R"({"name": "Arena", "objects": [
      {"name": "Hero", "components": [
        {"type": "FightStats", "fields": {"Attack": 42, "Defense": 7, "CritRate": 0.5}}]}]})");
  ASSERT_NE(engine::SceneManager::LoadScene(scene), nullptr);
  // No frame has been stepped yet, so the line must come from loading the scene, after the JSON
  // fields were put into the component.
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "FightCore: Hero attack 42 defense 7"));

  engine::SceneObject* hero = engine::SceneObject::Find("Hero");
  ASSERT_NE(hero, nullptr);
  auto components = hero->Components();
  ASSERT_EQ(components.size(), 2u);  // transform, stats
  const engine::TypeInfo* type = engine::TypeRegistry::TypeOf(*components[1]);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->name, "FightStats");
}

TEST_F(ModuleTest, LogicModuleComponentRunsAsABaseBehaviourOfTheHost) {
  // FightCore goes first so that it is present when the second module reports on it in the log
  // line checked below.
  modules::LoadModule(ThroughPackage(ReadFile(KORVO_FIGHTCORE_MODULE)));
  const modules::Module& m = modules::LoadModule(ThroughPackage(ReadFile(KORVO_HOTUPDATE_MODULE)));
  EXPECT_EQ(m.FullName(), "HotUpdateScripts, Version=1.0.0");

  auto scene = engine::Json::parse(R"({"name": "Login", "objects": [
      {"name": "Logic", "components": [
        {"type": "LoginSceneLogic", "fields": {"Greeting": "hello", "FrameMode": false}}]}]})");
  ASSERT_NE(engine::SceneManager::LoadScene(scene), nullptr);
  engine::Engine::Step(0.02f);

  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "HotUpdateScripts: game logic running"));
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "HotUpdateScripts: FightCore available, hello"));
  // The module's class derives from the host's BaseBehaviour: one type, one registry.
  auto* behaviour = engine::SceneObject::Find("Logic")->GetComponent<korvo::BaseBehaviour>();
  ASSERT_NE(behaviour, nullptr);
  // The value comes from the scene's JSON and is read through the host's class, so host and module
  // must agree on where the field lies.
  EXPECT_FALSE(behaviour->FrameMode);
}

TEST_F(ModuleTest, LoadingTheSameImageTwiceKeepsBothUsable) {
  std::vector<uint8_t> bytes = ReadFile(KORVO_FIGHTCORE_MODULE);
  const modules::Module& a = modules::LoadModule(bytes);
  const modules::Module& b = modules::LoadModule(bytes);
  EXPECT_NE(&a, &b);
  // With two modules of the same name, the lookup gives the later one, while the reference to the
  // earlier one stays valid.
  EXPECT_EQ(modules::FindModule("FightCore, Version=1.0.0"), &b);
  EXPECT_EQ(a.FullName(), b.FullName());
  ASSERT_NE(engine::TypeRegistry::Find("FightStats"), nullptr);
  ASSERT_TRUE(engine::TypeRegistry::Find("FightStats")->create);
  // Calling the factory, and not just finding the entry, shows that the code behind it still runs
  // after the second load.
  EXPECT_NE(engine::TypeRegistry::Find("FightStats")->create(), nullptr);
}

// A type registered by the test and not by a module; it must disappear with its context, in
// contrast to FightStats.
struct HostOnly : engine::Component {};

// A module image is loaded once per process; every later engine context still has its types.
TEST_F(ModuleTest, AModuleLoadedInOneContextCreatesItsTypesInTheNext) {
  modules::LoadModule(ReadFile(KORVO_FIGHTCORE_MODULE));
  ASSERT_NE(engine::TypeRegistry::Find("FightStats"), nullptr);
  engine::TypeRegistry::Register<HostOnly>("OnlyInTheFirstContext");

  RestartContext();
  engine::ConsoleCapture next;
  EXPECT_EQ(engine::TypeRegistry::Find("OnlyInTheFirstContext"), nullptr);
  // LoadModule has not been called since the restart, so the type must come from the module
  // already in the process.
  ASSERT_NE(engine::TypeRegistry::Find("FightStats"), nullptr);
  auto scene = engine::Json::parse(R"({"name": "Arena", "objects": [
      {"name": "Hero", "components": [
        {"type": "FightStats", "fields": {"Attack": 5, "Defense": 1}}]}]})");
  ASSERT_NE(engine::SceneManager::LoadScene(scene), nullptr);
  EXPECT_TRUE(next.Has(engine::LogLevel::Info, "FightCore: Hero attack 5 defense 1"));
}

TEST_F(ModuleTest, BytesThatAreNotALoadableModuleFailWithAClearError) {
  std::vector<uint8_t> plain = ReadFile(KORVO_FIGHTCORE_MODULE);
  // Ensures that the 2048-byte cut below really loses data and that the patched header offsets lie
  // inside the image.
  ASSERT_GT(plain.size(), 4096u);

  std::vector<uint8_t> leftPlainInPackage =
      plain;  // the loader unscrambles what was never scrambled
  korvo::BoxKorvoDll::EncryptDll(leftPlainInPackage);

  std::vector<uint8_t> garbage(5000);
  // The bytes run 7, 138, 13 and so on, wrapping at 256. The first is not 0x7F, so the magic check
  // fails at once.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);

  // Keeps the whole 64-byte ELF header but not the section header table it points to, so the
  // section check is the one that fails.
  std::vector<uint8_t> truncated(plain.begin(), plain.begin() + 2048);
  std::vector<uint8_t> truncatedNoSections = truncated;
  // With the section fields zeroed the image claims to have no sections. The section check then
  // has nothing to refuse, and the segment check is reached.
  std::memset(truncatedNoSections.data() + 40, 0, 8);  // e_shoff
  std::memset(truncatedNoSections.data() + 60, 0, 4);  // e_shnum, e_shstrndx
  // The magic is intact, but 20 bytes are fewer than the 64 of the header.
  std::vector<uint8_t> headerOnly(plain.begin(), plain.begin() + 20);

  std::vector<uint8_t> otherMachine = plain;
  uint16_t machine = 0x28;  // a 32-bit ARM
  // e_machine is the two-byte field at offset 18 of the ELF header.
  std::memcpy(otherMachine.data() + 18, &machine, sizeof machine);

  std::vector<uint8_t> executable = plain;
  uint16_t type = 2;  // ET_EXEC
  // e_type is at offset 16; a shared object has ET_DYN (3) there.
  std::memcpy(executable.data() + 16, &type, sizeof type);

  std::vector<uint8_t> noProgramHeaders = plain;
  uint16_t zero = 0;
  std::memcpy(noProgramHeaders.data() + 56, &zero, sizeof zero);  // e_phnum

  std::vector<uint8_t> otherClass = plain;
  // Byte 4 of the identification gives the class: 1 for 32-bit, 2 for 64-bit.
  otherClass[4] = 1;  // 32-bit

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  // The messages are compared in full, so a case passes only if the intended check refused the
  // image and not one before or after it.
  const Case cases[] = {
      {"empty", {}, "Bad module image: not an ELF image (bad magic)"},
      {"garbage", garbage, "Bad module image: not an ELF image (bad magic)"},
      {"left plain", leftPlainInPackage, "Bad module image: not an ELF image (bad magic)"},
      {"header only", headerOnly, "Bad module image: ELF image truncated inside its header"},
      {"other machine", otherMachine, "Bad module image: ELF image for another machine"},
      {"executable", executable, "Bad module image: ELF image is not a shared object"},
      {"other class", otherClass, "Bad module image: ELF image of the wrong class (32/64-bit)"},
      {"truncated", truncated,
       "Bad module image: ELF image truncated: section headers outside the file"},
      {"truncated, no sections", truncatedNoSections,
       "Bad module image: ELF image truncated: segment outside the file"},
      {"no program headers", noProgramHeaders,
       "Bad module image: ELF image without a valid program header table"},
  };
  // Modules loaded by other tests in the same process may already be listed, so the count is
  // compared with its earlier value and not with zero.
  size_t loadedBefore = modules::LoadedModules().size();
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.bytes), c.error) << c.what;
  EXPECT_EQ(modules::LoadedModules().size(), loadedBefore);
}

TEST_F(ModuleTest, ModulesWithoutTheHostInterfaceAreRefused) {
  // The directory holds the variants built from TestModule.cpp, one shared object for each way of
  // breaking the host interface.
  const std::string dir = KORVO_TEST_MODULE_DIR;
  EXPECT_EQ(LoadError(ReadFile(dir + "/TestModuleNoEntry.so")),
            "module image does not export korvo_module_full_name");
  // The module reports kModuleAbiVersion + 1. The text here spells out 2 and 1, so it has to
  // change along with that constant.
  EXPECT_EQ(LoadError(ReadFile(dir + "/TestModuleAbiMismatch.so")),
            "module built for host interface 2, this host has 1");
  // The exception leaves the module's registration body; the loader must catch it and report its
  // text together with the module's full name.
  EXPECT_EQ(LoadError(ReadFile(dir + "/TestModuleThrowing.so")),
            "registration of Throwing, Version=1.0.0 failed: no table for this build");
  // Past the header checks the dynamic loader decides, and its own text is the error.
  EXPECT_THAT(LoadError(ReadFile(dir + "/TestModuleUnresolved.so")),
              HasSubstr("undefined symbol: korvo_symbol_missing_from_every_host"));
  // A refused module must not be left behind where a lookup by name could find it.
  EXPECT_EQ(modules::FindModule("Mismatch"), nullptr);
  EXPECT_EQ(modules::FindModule("Unresolved"), nullptr);
}

}  // namespace
