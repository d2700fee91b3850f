/*
 * Checks how an output folder is replaced and cleaned: WriteOutputSet puts a set of files in
 * place, RemoveStaleOutput clears what an interrupted run left, and PackAtlas does that clean-up
 * too. Each test works in a temporary parent folder and compares its exact listing, so a forgotten
 * staging folder beside the output makes it fail.
 */
#include "tools/korvo-atlas/OutputSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tools/korvo-atlas/AtlasPacker.h"

namespace korvo::atlas {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// Lists the top level only, dot-names included, so a staging folder such as .Atlas.korvo-atlas-77
// shows up in the comparison.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(OutputSetTest, ReplacesTheSetKeepsOtherFilesAndLeavesNoStagingFolder) {
  testsupport::TempDir dir;
  const fs::path out = dir / "Atlas";
  std::string error;
  // The folder does not exist yet, so this first call also has to create it.
  ASSERT_TRUE(WriteOutputSet(out, {{"a.png", Bytes("old a")}, {"b.bytes", Bytes("old b")}}, error))
      << error;
  testsupport::WriteFile(out / "readme.txt", "kept");
  testsupport::WriteFile(out / "sub/deep.txt", "kept too");

  // The path out / "" ends in a separator and so has an empty filename(); the set must still go
  // into the same folder.
  ASSERT_TRUE(
      WriteOutputSet(out / "", {{"a.png", Bytes("new a")}, {"b.bytes", Bytes("new b")}}, error))
      << error;
  EXPECT_EQ(testsupport::ReadFile(out / "a.png"), "new a");
  EXPECT_EQ(testsupport::ReadFile(out / "b.bytes"), "new b");
  EXPECT_EQ(testsupport::ReadFile(out / "readme.txt"), "kept");
  EXPECT_EQ(testsupport::ReadFile(out / "sub/deep.txt"), "kept too");
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"Atlas"});

  // A file where the folder should be is refused and stays.
  testsupport::WriteFile(dir / "file", "x");
  EXPECT_FALSE(WriteOutputSet(dir / "file", {{"a.png", Bytes("a")}}, error));
  EXPECT_EQ(testsupport::ReadFile(dir / "file"), "x");
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"Atlas", "file"}));
}

// What a killed run can leave: temporaries in the folder, a staging folder beside it, or the old
// set moved aside with the folder gone (the two-rename switch).
TEST(OutputSetTest, StaleLeftoversOfAKilledRunGoAndAnAsideSetComesBack) {
  testsupport::TempDir dir;
  const fs::path out = dir / "Atlas";
  testsupport::WriteFile(out / "ui_main.png", "whole");
  testsupport::WriteFile(out / "ui_main.png.part", "half");
  testsupport::WriteFile(out / "assets_all.bytes.tmp", "half");
  testsupport::WriteFile(dir / ".Atlas.korvo-atlas-77/ui_main.png", "unswitched");
  // Ends in .part but lies in another folder, so it must survive.
  testsupport::WriteFile(dir / "Other/kept.part", "not ours");
  RemoveStaleOutput(out);
  EXPECT_EQ(Names(out), std::set<std::string>{"ui_main.png"});
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"Atlas", "Other"}));

  fs::remove_all(out);
  testsupport::WriteFile(dir / ".Atlas.korvo-atlas-78-aside/ui_main.png", "old set");
  // Both sets exist while Atlas is gone. The aside one was the last in use, so it comes back and
  // the unswitched one is deleted.
  testsupport::WriteFile(dir / ".Atlas.korvo-atlas-78/ui_main.png", "new set, not switched in");
  RemoveStaleOutput(out);
  EXPECT_EQ(testsupport::ReadFile(out / "ui_main.png"), "old set");
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"Atlas", "Other"}));
}

TEST(OutputSetTest, PackingCleansTheOutputFolderFirst) {
  testsupport::TempDir in, dir;
  testsupport::WriteFile(dir / "out/assets_all.bytes.tmp", "half");
  testsupport::WriteFile(dir / ".out.korvo-atlas-5/assets_all.bytes", "unswitched");
  // Even a run that fails on its input cleans up.
  EXPECT_FALSE(PackAtlas({in.Path(), dir / "out"}).ok);
  // The folder itself stays; only the half-written file in it goes.
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"out"});
}

}  // namespace
}  // namespace korvo::atlas
