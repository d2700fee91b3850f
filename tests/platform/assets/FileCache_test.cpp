/*
 * Exercises the bundle cache on a temporary folder: verified writes, the text record of its
 * contents, import from another path and removal of files a manifest does not list. Entries come
 * from a helper that derives size and hash from the bytes, so a test makes a mismatch by writing
 * different bytes. Results are compared as error text, which puts the reason into the failure
 * output.
 */
#include "platform/assets/FileCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/assets/FileUtil.h"
#include "tests/platform/assets/AssetTestSupport.h"

namespace assets {
namespace {

// Describes exactly these bytes, so writing them under this entry verifies; the bundle name
// doubles as the file name.
BundleInfo Info(const std::string& name, const std::vector<uint8_t>& bytes) {
  BundleInfo b;
  b.bundleName = name;
  b.fileName = name;
  b.fileSize = bytes.size();
  b.fileHash = Md5Hex(bytes);
  return b;
}

// The reason of a failure; "" for a success.
std::string Why(const engine::Result<void>& r) {
  return r ? "" : r.error();
}

TEST(FileCacheTest, OnlyVerifiedFilesWithSafeNamesEnter) {
  test::TempDir dir;
  FileCache cache(dir.path() / "cache");
  std::vector<uint8_t> good = {1, 2, 3, 4};
  BundleInfo info = Info("a.bundle", good);
  ASSERT_EQ(Why(cache.Write(info, good)), "");
  EXPECT_TRUE(cache.Contains(info));
  EXPECT_EQ(test::ReadAll(*cache.PathOf(info)), good);

  BundleInfo other = Info("b.bundle", good);
  // One byte short trips the size check; the next one keeps four bytes, so only its hash differs.
  std::vector<uint8_t> wrongSize = {1, 2, 3};
  std::vector<uint8_t> wrongHash = {1, 2, 3, 5};
  EXPECT_NE(Why(cache.Write(other, wrongSize)).find("size mismatch"), std::string::npos);
  EXPECT_NE(Why(cache.Write(other, wrongHash)).find("hash mismatch"), std::string::npos);
  // Size and hash are correct for each of these entries, which leaves the name as the sole reason
  // to refuse.
  for (const char* name : {"../escape.bundle", "/tmp/abs.bundle", "sub/x.bundle", ".."}) {
    BundleInfo unsafe = Info(name, good);
    EXPECT_EQ(Why(cache.Write(unsafe, good)), std::string("Refused unsafe file name : ") + name);
    EXPECT_FALSE(cache.Contains(unsafe)) << name;
  }
  // The place where "../escape.bundle" would land if it were joined to the cache folder.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.bundle"));
  EXPECT_FALSE(cache.Contains(other));
  // Nothing half-written is left behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path() / "cache")) {
    (void)e;
    ++files;
  }
  // The one file is a.bundle: refused writes leave no temporary file, and Write by itself does not
  // create the record.
  EXPECT_EQ(files, 1);
}

// A start that changes nothing leaves the record alone (no write, no flush); one that finds it
// different on disk, or has more to record, replaces it.
TEST(FileCacheTest, TheRecordIsReplacedOnlyWhenItsTextChanges) {
  test::TempDir dir;
  const std::filesystem::path record = dir.path() / FileCache::kRecordFileName;
  // Inode number of the record, or 0 if it is missing. Renaming a new file over the old one
  // changes the number, so an equal number means the file was not replaced.
  auto id = [&] {
    struct stat st {};
    return ::stat(record.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  FileCache cache(dir.path());
  std::vector<uint8_t> bytes = {1, 2, 3};
  ASSERT_EQ(Why(cache.Write(Info("a.bundle", bytes), bytes)), "");
  ASSERT_EQ(Why(cache.SaveRecord()), "");
  const auto first = id();
  ASSERT_NE(first, 0u);
  ASSERT_EQ(Why(cache.SaveRecord()), "");
  EXPECT_EQ(id(), first);  // same text: the file was not replaced

  // The cache object still knows a.bundle, so SaveRecord must compare with the text on disk;
  // comparing with what it last saved would miss this damage.
  test::WriteFile(record, std::vector<uint8_t>{'x'});  // damaged on disk, intact in memory
  ASSERT_EQ(Why(cache.SaveRecord()), "");
  auto text = ReadFileText(record);
  ASSERT_TRUE(text);
  // rfind with position 0 matches only at the start of the text, which makes this a prefix test.
  EXPECT_EQ(text.value().rfind("a.bundle\t3\t", 0), 0u) << text.value();

  ASSERT_EQ(Why(cache.Write(Info("b.bundle", bytes), bytes)), "");
  ASSERT_EQ(Why(cache.SaveRecord()), "");
  text = ReadFileText(record);
  ASSERT_TRUE(text);
  // The leading newline demands that b.bundle starts a line of its own after an earlier entry.
  EXPECT_NE(text.value().find("\nb.bundle\t3\t"), std::string::npos) << text.value();
}

TEST(FileCacheTest, ImportAndRemoveUnlisted) {
  test::TempDir dir;
  FileCache cache(dir.path());
  std::vector<uint8_t> bytes = {7, 7, 7};
  test::WriteFile(dir.path() / "src" / "x", bytes);
  BundleInfo keep = Info("keep.bundle", bytes);
  ASSERT_EQ(Why(cache.Import(keep, dir.path() / "src" / "x")), "");
  test::WriteFile(dir.path() / "old.bundle", "old");
  test::WriteFile(dir.path() / "keep.bundle.tmp", "partial");
  test::WriteFile(dir.path() / "PackageManifest_Main.version", "1");
  Manifest m;
  m.bundles.push_back(keep);
  // The two are old.bundle and the leftover keep.bundle.tmp. The version file is not in the
  // manifest's bundle list either, yet it has to stay.
  EXPECT_EQ(cache.RemoveUnlisted(m), 2);
  EXPECT_TRUE(cache.Contains(keep));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "PackageManifest_Main.version"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "old.bundle"));
}

}  // namespace
}  // namespace assets
