#include "tools/korvo-pack/StaleTemporaries.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/assets/AssetTestSupport.h"

namespace korvo::pack {
namespace {

namespace fs = std::filesystem;
using assets::test::TempDir;
using assets::test::WriteFile;

TEST(StaleTemporariesTest, RemovesTemporariesOnlyWhereTheRunWrites) {
  TempDir dir;
  const fs::path out = dir.path() / "out", buildin = dir.path() / "app/StreamingAssets";
  PackOptions o;
  o.outDir = out;
  o.buildinOut = buildin;
  // Left by a killed run, in each folder a run writes to.
  for (const fs::path& p :
       {out / "a_0123.bundle.tmp", out / "PackageManifest_Main.version.tmp",
        buildin / "Main/b.bundle.tmp", dir.path() / "app/Resources/BuildinFileManifest.json.tmp"})
    WriteFile(p, "half");
  // Kept: finished files, a folder named like a temporary, a subfolder's files, a bare ".tmp".
  const fs::path kept[] = {out / "a_0123.bundle", out / "sub/c.bundle.tmp", out / ".tmp",
                           buildin / "d.bundle.tmp"};
  for (const fs::path& p : kept) WriteFile(p, "whole");
  fs::create_directories(out / "dir.tmp");

  EXPECT_EQ(RemoveStaleTemporaries(o), 4);
  for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::is_directory(out / "dir.tmp"));
  EXPECT_EQ(RemoveStaleTemporaries(o), 0);

  // A given list file: its own folder; missing folders are no error.
  o.buildinList = dir.path() / "lists/builtin.json";
  WriteFile(dir.path() / "lists/builtin.json.tmp", "half");
  o.outDir = dir.path() / "missing";
  EXPECT_EQ(RemoveStaleTemporaries(o), 1);
}

}  // namespace
}  // namespace korvo::pack
