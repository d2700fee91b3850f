/*
 * Feeds settings documents to LoadSettingsObject as raw JSON text and as a packed asset, and
 * checks the object that comes back. The fixture registers FileListSettings with its two fields,
 * which is how JSON names reach C++ members. The tests cover values filled in, defaults kept,
 * documents refused with an error text, and the whole path from a written file through a package.
 */
#include "platform/assets/SettingsObject.h"

#include <gtest/gtest.h>

#include "platform/engine/Console.h"
#include "tests/platform/assets/PackageFixture.h"

namespace assets::test {
namespace {

struct FileListSettings : engine::Component {
  std::vector<std::string> Files;
  // Not zero, so a default that was kept can be told from a value that was merely cleared.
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
  // Undoes SetUp in reverse: the type goes before the base fixture does.
  void TearDown() override {
    engine::TypeRegistry::Unregister("FileListSettings");
    PackageFixture::TearDown();
  }
};

TEST_F(SettingsObjectTest, TypedAndPlainDocumentsLoadAsTheRegisteredType) {
  auto typed = LoadSettingsObject<FileListSettings>(std::string_view(
      R"({"type":"FileListSettings","fields":{"Files":["a.bundle","b.bundle"]}})"));
  ASSERT_TRUE(typed) << typed.error();
  EXPECT_EQ(typed.value()->Files, (std::vector<std::string>{"a.bundle", "b.bundle"}));
  EXPECT_EQ(typed.value()->Count, 7);
  // Without the "type" and "fields" wrapper the template argument alone picks the type, and the
  // top-level keys are its fields.
  auto plain = LoadSettingsObject<FileListSettings>(std::string_view(R"({"Count":3})"));
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain.value()->Count, 3);

  // Created after the clean loads, so the two lines counted below are for "Files" and "Other"
  // alone.
  engine::ConsoleCapture capture;
  // A bad value or unknown field is reported and the default kept.
  auto partial = LoadSettingsObject<FileListSettings>(
      std::string_view(R"({"Files":"not a list","Other":1,"Count":2})"));
  ASSERT_TRUE(partial);
  EXPECT_TRUE(partial.value()->Files.empty());
  EXPECT_EQ(partial.value()->Count, 2);
  EXPECT_EQ(capture.Lines().size(), 2u);
  // In turn: another type's name, a root that is no object, text that is not JSON, and "fields"
  // that is no object.
  for (const char* bad : {R"({"type":"Other","fields":{}})", R"([1,2])", "not json",
                          R"({"type":"FileListSettings","fields":[1]})"}) {
    auto refused = LoadSettingsObject<FileListSettings>(std::string_view(bad));
    ASSERT_FALSE(refused) << bad;
    EXPECT_FALSE(refused.error().empty());
  }
}

// The refusal names the value it got ("type" printed back): a 100000-deep value would exhaust the
// stack while printing.
TEST_F(SettingsObjectTest, DocumentsNestedTooDeepAreRefused) {
  std::string deep = R"({"type":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  auto refused = LoadSettingsObject<FileListSettings>(std::string_view(deep));
  ASSERT_FALSE(refused);
  // A "type" that is an array could be refused for other reasons too; the text shows that depth
  // was the cause.
  EXPECT_NE(refused.error().find("nests too deep"), std::string::npos) << refused.error();
}

TEST_F(SettingsObjectTest, SettingsAssetOfAPackage) {
  WriteFile(content_ / Loc("Settings/Files.settings"),
            R"({"type":"FileListSettings","fields":{"Files":["x"],"Count":1}})");
  // Packing reads what was written, so the file must exist before this, and the package before
  // Init.
  Pack();
  ASSERT_EQ(Init(PlayMode::Offline)->Status(), OperationStatus::Succeed);
  auto handle = package_->LoadAssetSync<SettingsAsset>(Loc("Settings/Files"));
  auto asset = handle->GetAssetObject<SettingsAsset>();
  ASSERT_TRUE(asset) << handle->LastError();
  auto settings = LoadSettingsObject<FileListSettings>(*asset);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings.value()->Files, std::vector<std::string>{"x"});
  EXPECT_EQ(settings.value()->Count, 1);
}

}  // namespace
}  // namespace assets::test
