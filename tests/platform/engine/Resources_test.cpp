/*
 * Checks how resource names map to files in the Resources folder below the streaming assets path.
 * The fixture builds a small tree with files outside that folder and a symlink leading out of it,
 * then points the engine there. A missing name and a refused one both give an empty result.
 */
#include "platform/engine/Resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/engine/Application.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;
using engine::Resources;

class ResourcesTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("korvo_res_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "app" / "Resources" / "Font");
    Write(root_ / "app" / "Resources" / "Config.json", "{\"a\":1}");
    Write(root_ / "app" / "Resources" / "Config.txt", "text twin");
    Write(root_ / "app" / "Resources" / "Notes.txt", "\xEF\xBB\xBFhello");
    // The length is needed because the data begins with a null byte and would otherwise be empty.
    Write(root_ / "app" / "Resources" / "Font" / "huakang.ttf", std::string("\0\1\2", 3));
    Write(root_ / "app" / "secret.txt", "outside");
    Write(root_ / "elsewhere.txt", "outside too");
    fs::create_symlink(root_ / "elsewhere.txt", root_ / "app" / "Resources" / "Link.txt");
    engine::Application::SetStreamingAssetsPath(root_ / "app");
  }
  void TearDown() override { fs::remove_all(root_); }
  static void Write(const fs::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
  }
  fs::path root_;
};

TEST_F(ResourcesTest, NamesResolveWithOrWithoutExtension) {
  EXPECT_EQ(Resources::ReadText("Config"), "{\"a\":1}");  // .json comes first
  EXPECT_EQ(Resources::ReadText("Config.txt"), "text twin");
  EXPECT_EQ(Resources::ReadText("Notes"), "hello");  // byte-order mark dropped from text
  // Raw bytes keep the mark: three bytes for it and five for the word.
  EXPECT_EQ(Resources::ReadBytes("Notes")->size(), 8u);
  EXPECT_EQ(Resources::ReadBytes("Font/huakang"), (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_FALSE(Resources::ReadText("Missing"));
  EXPECT_FALSE(Resources::ReadText("Font"));  // a folder is not a resource
}

TEST_F(ResourcesTest, NamesLeavingTheFolderAreRefused) {
  // Covers parent steps, an absolute path, the empty name and a link. The link lies inside the
  // folder, so it is refused only if its target is checked.
  for (const char* name :
       {"../secret", "../secret.txt", "Font/../../secret.txt", "/etc/hostname", "", "Link"}) {
    EXPECT_FALSE(Resources::ReadText(name)) << name;
  }
  // Twelve counts the null in the middle, where a C path call would end the name; the whole name
  // is refused although "Config" alone resolves.
  EXPECT_FALSE(Resources::ReadText(std::string("Config\0.json", 12)));
}

}  // namespace
