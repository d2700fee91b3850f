/*
 * Checks how settings documents become objects of a registered component type, first from JSON
 * text and then from an asset packed into a package. The fixture registers the type and its two
 * fields before each test and removes the type afterwards, so each load relies on that
 * registration. The text tests hand a document straight to the loader, while the package test has
 * to write the file, pack, and initialize before it can load the asset.
 */
#include "platform/assets/SettingsObject.h"

#include <gtest/gtest.h>

#include "platform/engine/Console.h"
#include "tests/platform/assets/PackageFixture.h"

namespace assets::test {
namespace {

struct FileListSettings : engine::Component {
  std::vector<std::string> Files;
  // The non-zero default tells a field the document leaves out, which stays 7, from one that was
  // read.
  int32_t Count = 7;
};

class SettingsObjectTest : public PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    engine::TypeRegistry::Register<FileListSettings>("FileListSettings")
        .Field("Files", &FileListSettings::Files)
        .Field("Count", &FileListSettings::Count);
  }
  void TearDown() override {
    engine::TypeRegistry::Unregister("FileListSettings");
    PackageFixture::TearDown();
  }
};

TEST_F(SettingsObjectTest, TypedAndPlainDocumentsLoadAsTheRegisteredType) {
  std::string error;
  auto typed = LoadSettingsObject<FileListSettings>(
      std::string_view(R"({"type":"FileListSettings","fields":{"Files":["a.bundle","b.bundle"]}})"),
      &error);
  ASSERT_TRUE(typed) << error;
  EXPECT_EQ(typed->Files, (std::vector<std::string>{"a.bundle", "b.bundle"}));
  EXPECT_EQ(typed->Count, 7);
  // Without the type and fields wrapper, the top-level keys are taken as the fields themselves.
  auto plain = LoadSettingsObject<FileListSettings>(std::string_view(R"({"Count":3})"), &error);
  ASSERT_TRUE(plain) << error;
  EXPECT_EQ(plain->Count, 3);

  engine::ConsoleCapture capture;
  // A bad value or unknown field is reported and the default kept.
  auto partial = LoadSettingsObject<FileListSettings>(
      std::string_view(R"({"Files":"not a list","Other":1,"Count":2})"), &error);
  ASSERT_TRUE(partial);
  EXPECT_TRUE(partial->Files.empty());
  EXPECT_EQ(partial->Count, 2);
  // One line for the string given as Files and one for the unknown Other; Count comes after both
  // and is still read.
  EXPECT_EQ(capture.Lines().size(), 2u);
  // These are refused whole, with a null result instead of an object holding defaults.
  for (const char* bad : {R"({"type":"Other","fields":{}})", R"([1,2])", "not json",
                          R"({"type":"FileListSettings","fields":[1]})"}) {
    EXPECT_FALSE(LoadSettingsObject<FileListSettings>(std::string_view(bad), &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

// The refusal names the value it got ("type" printed back): a 100000-deep value would exhaust the
// stack while printing.
TEST_F(SettingsObjectTest, DocumentsNestedTooDeepAreRefused) {
  // The brackets balance, so the text is well-formed JSON and the refusal has to come from its
  // depth.
  std::string deep = R"({"type":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  std::string error;
  EXPECT_FALSE(LoadSettingsObject<FileListSettings>(std::string_view(deep), &error));
  EXPECT_NE(error.find("nests too deep"), std::string::npos) << error;
}

TEST_F(SettingsObjectTest, SettingsAssetOfAPackage) {
  WriteFile(content_ / Loc("Settings/Files.settings"),
            R"({"type":"FileListSettings","fields":{"Files":["x"],"Count":1}})");
  Pack();
  ASSERT_EQ(Init(PlayMode::Offline)->Status(), OperationStatus::Succeed);
  auto handle = package_->LoadAssetSync<SettingsAsset>(Loc("Settings/Files"));
  auto asset = handle->GetAssetObject<SettingsAsset>();
  ASSERT_TRUE(asset) << handle->LastError();
  auto settings = LoadSettingsObject<FileListSettings>(*asset);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->Files, std::vector<std::string>{"x"});
  EXPECT_EQ(settings->Count, 1);
}

}  // namespace
}  // namespace assets::test
